#pragma once
// The four demo services on 127.0.0.1, each on its own port and server thread.
#include "DemoCatalogue.h"
#include "DemoSite.h"
#include "DemoState.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib { class Server; }

// Accounts the login accepts unless told otherwise (listed in the README).
extern const std::vector<std::pair<std::string, std::string>> DemoDefaultAccounts;
// The description served by default: the client's own version, so no update is offered.
extern const char* const DemoDefaultVersionText;

struct TDemoOptions {
    int SitePort = 0;      // 0: an ephemeral port
    int AccountPort = 0;
    int UpdatePort = 0;
    int ForumPort = 0;
    std::chrono::milliseconds Latency{0};
    std::string RedirectKeyword;
    std::set<int> OverloadItems;
    double OverloadRate = 0.0;
    std::optional<std::string> VersionText = std::string(DemoDefaultVersionText);
    std::string PackageDir;                     // empty: no package (404)
    // Folders the control path may pack lie below it; empty: none.
    std::string PackageRoot;
    std::optional<std::string> PackageVersion;  // the trailer's text; the description's when unset
    std::string PackagePassword = DemoDefaultPackagePassword;
    std::vector<std::pair<std::string, std::string>> Accounts = DemoDefaultAccounts;
    int CatalogueSize = TDemoCatalogue::DefaultCount;
};

// Roots without a trailing slash, e.g. "http://127.0.0.1:40123".
struct TDemoRoots {
    std::string Site;
    std::string Account;
    std::string Update;
    std::string Forum;
    // {"site":...,"account":...,"update":...,"forum":...} on one line.
    std::string Json() const;
};

class TDemoServices {
public:
    // Builds the package (if any), binds the four ports and serves; raises Exception
    // when a port cannot be bound or the package cannot be built.
    explicit TDemoServices(const TDemoOptions& options);
    ~TDemoServices();
    TDemoServices(const TDemoServices&) = delete;
    TDemoServices& operator=(const TDemoServices&) = delete;

    const TDemoRoots& Roots() const { return FRoots; }
    TDemoState& State() { return FState; }
    const TDemoCatalogue& Catalogue() const { return FCatalogue; }
    const TDemoSitePages& SitePages() const { return *FSitePages; }
    // Stops serving; requests in progress end first, their latency cut short.
    void Stop();

private:
    struct TService;
    // Binds, lets `install` add the handlers once the root is known, and serves.
    // Requests are bounded (see DemoHttpServer.h); the control paths take only local,
    // JSON requests (see DemoControl.h).
    std::string Serve(int port, const std::function<void(httplib::Server&, const std::string&)>& install);

    TDemoState FState;
    TDemoCatalogue FCatalogue;
    std::unique_ptr<TDemoSitePages> FSitePages;
    std::string FPackagePassword;
    std::string FPackageRoot;
    std::vector<std::unique_ptr<TService>> FServices;
    TDemoRoots FRoots;
};
