#include "DemoServices.h"

#include "DemoAccount.h"
#include "DemoControl.h"
#include "DemoForum.h"
#include "DemoHttpServer.h"
#include "DemoUpdate.h"
#include "platform/Exception.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <filesystem>

const std::vector<std::pair<std::string, std::string>> DemoDefaultAccounts = {
    {"demo", "demo123"},
    {"测试用户", "tallowfen2013"},
};
const char* const DemoDefaultVersionText = TALLOWFEN_DEMO_VERSION_TEXT;

// One running service. Its thread holds a raw pointer to it, so the object must outlive the thread
// until Stop joins it. Ended tells the start-up loop in Serve that listening has returned.
struct TDemoServices::TService {
    TDemoHttpServer Server;
    std::thread Thread;
    std::atomic<bool> Ended{false};
};

// ordered_json keeps insertion order, so the keys come out as site, account, update, forum.
std::string TDemoRoots::Json() const
{
    nlohmann::ordered_json roots;
    roots["site"] = Site;
    roots["account"] = Account;
    roots["update"] = Update;
    roots["forum"] = Forum;
    return roots.dump();
}

TDemoServices::TDemoServices(const TDemoOptions& options)
    : FCatalogue(options.CatalogueSize), FPackagePassword(options.PackagePassword)
{
    if (!options.PackageRoot.empty()) {
        std::error_code error;
        // canonical resolves relative parts and fails on a missing path. This overload sets error
        // instead of throwing, and the directory check rejects a path that names a file.
        FPackageRoot = std::filesystem::canonical(options.PackageRoot, error).string();
        if (error || !std::filesystem::is_directory(FPackageRoot))
            throw Exception("the package root " + options.PackageRoot + " is no folder");
    }
    FState.SetLatency(options.Latency);
    FState.SetRedirectKeyword(options.RedirectKeyword);
    FState.SetOverload(options.OverloadItems, options.OverloadRate);
    for (const auto& [name, password] : options.Accounts) FState.AddAccount(name, password);
    TDemoUpdateFiles files;
    files.VersionText = options.VersionText;
    // The package's version text falls back to the description text, and to an empty string when
    // both are unset.
    if (!options.PackageDir.empty())
        files.Package = std::make_shared<const std::string>(BuildUpdatePackage(
            options.PackageDir, options.PackageVersion.value_or(options.VersionText.value_or("")),
            options.PackagePassword));
    FState.SetUpdateFiles(std::move(files));

    try {
        // The site pages are created inside the callback because their links need the root, which
        // is known only once the port is bound.
        FRoots.Site = Serve(options.SitePort, [this](httplib::Server& server, const std::string& root) {
            FSitePages = std::make_unique<TDemoSitePages>(FCatalogue, root);
            RegisterSiteHandlers(server, *FSitePages, FCatalogue, FState);
        });
        FRoots.Account = Serve(options.AccountPort, [this](httplib::Server& server, const std::string&) {
            RegisterAccountHandlers(server, FState);
        });
        FRoots.Update = Serve(options.UpdatePort, [this](httplib::Server& server, const std::string&) {
            RegisterUpdateHandlers(server, FState);
        });
        FRoots.Forum = Serve(options.ForumPort, [](httplib::Server& server, const std::string&) {
            RegisterForumHandlers(server);
        });
    } catch (...) {
        // Joins the threads already started, so no std::thread is destroyed while still joinable.
        Stop();
        throw;
    }
}

TDemoServices::~TDemoServices()
{
    Stop();
}

std::string TDemoServices::Serve(int port, const std::function<void(httplib::Server&, const std::string&)>& install)
{
    auto service = std::make_unique<TService>();
    httplib::Server& server = service->Server;
    if (port == 0) {
        port = server.bind_to_any_port("127.0.0.1");
        if (port < 0) throw Exception("cannot bind an ephemeral port on 127.0.0.1");
    } else if (!server.bind_to_port("127.0.0.1", port)) {
        throw Exception("cannot bind 127.0.0.1:" + std::to_string(port));
    }
    const std::string root = "http://127.0.0.1:" + std::to_string(port);
    // Requests outside /_control/ first wait out the configured latency. Control requests skip
    // that wait and go on to routing only when DemoAdmitControlRequest accepts them; otherwise the
    // response it filled is sent.
    server.set_pre_routing_handler([this, port](const httplib::Request& req, httplib::Response& res) {
        if (req.path.rfind("/_control/", 0) != 0) {
            FState.WaitLatency();
            return httplib::Server::HandlerResponse::Unhandled;
        }
        return DemoAdmitControlRequest(req, port, res) ? httplib::Server::HandlerResponse::Unhandled
                                                       : httplib::Server::HandlerResponse::Handled;
    });
    install(server, root);
    RegisterControlHandlers(server, FState, FPackagePassword, FPackageRoot);

    TService* raw = service.get();
    service->Thread = std::thread([raw] {
        raw->Server.listen_after_bind();
        raw->Ended = true;
    });
    FServices.push_back(std::move(service));
    // stop() is a no-op until the server runs, so a Stop() right after this must find it running.
    while (!raw->Server.is_running() && !raw->Ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Ended without a running server means listen_after_bind returned without serving.
    if (!raw->Server.is_running()) throw Exception("the server on " + root + " did not start");
    return root;
}

void TDemoServices::Stop()
{
    FState.Shutdown();
    for (auto& service : FServices) {
        service->Server.stop();
        if (service->Thread.joinable()) service->Thread.join();
    }
}
