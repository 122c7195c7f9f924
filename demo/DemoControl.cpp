/*
 * Serves the control paths. Each POST parses its JSON body through WithBody, applies a change to
 * the shared TDemoState and replies with the state as JSON; the GETs read the state or the
 * recorded logins and statistics. WithBody maps errors to statuses: JSON and validation errors
 * answer 400, packaging outside the root answers 403, and other standard exceptions answer 500.
 * DemoAdmitControlRequest checks the Host and Content-Type headers. It stands apart from the
 * handlers registered here, which do no such check themselves.
 */
#include "DemoControl.h"

#include "DemoState.h"
#include "DemoUpdate.h"
#include "platform/Exception.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <climits>
#include <filesystem>
#include <functional>
#include <set>

namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

// A request the services understand but refuse to carry out.
class EDemoForbidden : public Exception {
public:
    using Exception::Exception;
};

// A whole number in range; a fraction, a float such as 1e300 or text is malformed.
long long WholeNumber(const json& value, const std::string& name, long long least, long long most)
{
    // is_number_integer excludes floats such as 1.0 or 1e300. nlohmann stores non-negative parsed
    // integers as unsigned, so those are compared as unsigned long long to avoid a sign change.
    // Example: 3000000000 against INT_MAX fails.
    const bool inRange = value.is_number_integer() &&
                         (value.is_number_unsigned() ? value.get<unsigned long long>() <= static_cast<unsigned long long>(most)
                                                     : value.get<long long>() >= least && value.get<long long>() <= most);
    if (!inRange)
        throw Exception("\"" + name + "\" must be a whole number from " + std::to_string(least) + " to " +
                        std::to_string(most));
    return value.get<long long>();
}

// A missing "items" key gives an empty set, and duplicates collapse. An entry that does not fit an
// int refuses the whole request with 400.
std::set<int> ItemNumbers(const json& body)
{
    std::set<int> items;
    if (!body.contains("items")) return items;
    const json& list = body["items"];
    if (!list.is_array()) throw Exception("\"items\" must be a list of whole numbers");
    for (const json& item : list) items.insert(static_cast<int>(WholeNumber(item, "items", INT_MIN, INT_MAX)));
    return items;
}

// The folder to pack, resolved (links included), when it lies below the root.
std::string PackageFolder(const std::string& requested, const std::string& packageRoot)
{
    // An empty root refuses packaging altogether with 403.
    if (packageRoot.empty())
        throw EDemoForbidden("packages come from the command line only; start the services with "
                             "--package-root DIR to pack folders below DIR");
    // weakly_canonical resolves links, "." and ".." even when the tail does not exist yet;
    // canonical needs the root to exist.
    std::error_code folderError, rootError;
    const fs::path folder = fs::weakly_canonical(requested, folderError);
    const fs::path root = fs::canonical(packageRoot, rootError);
    // The path elements are compared, not the characters. Root /srv/pk passes /srv/pk/a and the
    // root itself, but fails /srv/pkg, because element pk differs from pkg, which a plain string
    // prefix test would accept.
    if (folderError || rootError ||
        std::mismatch(root.begin(), root.end(), folder.begin(), folder.end()).first != root.end())
        throw EDemoForbidden("\"" + requested + "\" is not below the package root " + packageRoot);
    return folder.string();
}

// The name part is matched case-insensitively: "LOCALHOST:8080" passes for port 8080. With no port
// in the Host, it passes only when the port is 80. Anything else after the name, as in
// "localhost.example:8080", fails.
bool IsLoopbackHost(std::string_view host, int port)
{
    const std::string withPort = ":" + std::to_string(port);
    for (const std::string_view name : {"127.0.0.1", "localhost"}) {
        if (host.size() < name.size()) continue;
        std::string start(host.substr(0, name.size()));
        for (char& c : start) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (start != name) continue;
        const std::string_view rest = host.substr(name.size());
        if (rest == withPort || (rest.empty() && port == 80)) return true;
    }
    return false;
}

// Drops the parameters after ';' and the surrounding blanks, then compares case-insensitively.
// "Application/JSON; charset=utf-8" passes, but "application/json-patch+json" does not.
bool IsJsonType(std::string_view type)
{
    type = type.substr(0, type.find(';'));
    while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.remove_suffix(1);
    while (!type.empty() && (type.front() == ' ' || type.front() == '\t')) type.remove_prefix(1);
    std::string lower(type);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower == "application/json";
}

// Received bodies may hold any bytes: never let one of them break the reply.
std::string Dump(const json& value)
{
    // Indent -1 gives compact output, and the replace handler substitutes invalid UTF-8 rather
    // than throwing.
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

void Reply(httplib::Response& res, const json& value)
{
    res.set_content(Dump(value), "application/json");
}

// Runs `change` on the parsed body; a bad body or a failing change answers 400.
void WithBody(const httplib::Request& req, httplib::Response& res, const std::function<json(const json&)>& change)
{
    try {
        // An empty body counts as {}, so a change that needs no fields can be posted without a
        // body.
        const json body = req.body.empty() ? json::object() : json::parse(req.body);
        if (!body.is_object()) throw Exception("the body must be a JSON object");
        Reply(res, change(body));
    } catch (const json::exception& error) {
        res.status = 400;
        Reply(res, {{"error", error.what()}});
    } catch (const EDemoForbidden& error) {
        res.status = 403;
        Reply(res, {{"error", error.Message()}});
    } catch (const Exception& error) {
        res.status = 400;
        Reply(res, {{"error", error.Message()}});
    } catch (const std::exception& error) {
        res.status = 500;   // the machine's fault (temporary folder, memory), not the request's
        Reply(res, {{"error", error.what()}});
    }
}

// "version" and "packageBytes" are null when nothing is served; "accounts" lists names only.
json StateJson(const TDemoState& state)
{
    const auto files = state.UpdateFiles();
    json accounts = json::array();
    for (const auto& [name, password] : state.Accounts()) accounts.push_back(name);
    return {{"latencyMs", state.Latency().count()},
            {"redirectKeyword", state.RedirectKeyword()},
            {"overloadItems", state.OverloadItems()},
            {"overloadRate", state.OverloadRate()},
            {"version", files.VersionText ? json(*files.VersionText) : json(nullptr)},
            {"packageBytes", files.Package ? json(files.Package->size()) : json(nullptr)},
            {"accounts", accounts}};
}

} // namespace

bool DemoAdmitControlRequest(const httplib::Request& req, int port, httplib::Response& res)
{
    // The Host is checked first, so a foreign Host gets 403 even with a wrong Content-Type.
    if (!IsLoopbackHost(req.get_header_value("Host"), port)) {
        res.status = 403;
        Reply(res, {{"error", "control requests only with the Host 127.0.0.1:" + std::to_string(port) +
                                  " or localhost:" + std::to_string(port)}});
        return false;
    }
    // GET and HEAD skip the type check, since the read paths take no body.
    if (req.method != "GET" && req.method != "HEAD" && !IsJsonType(req.get_header_value("Content-Type"))) {
        res.status = 415;
        Reply(res, {{"error", "control requests carry application/json"}});
        return false;
    }
    return true;
}

void RegisterControlHandlers(httplib::Server& server, TDemoState& state, const std::string& packagePassword,
                             const std::string& packageRoot)
{
    server.Get("/_control/state", [&state](const httplib::Request&, httplib::Response& res) {
        Reply(res, StateJson(state));
    });
    server.Post("/_control/latency", [&state](const httplib::Request& req, httplib::Response& res) {
        WithBody(req, res, [&state](const json& body) {
            state.SetLatency(std::chrono::milliseconds(WholeNumber(body.at("ms"), "ms", LLONG_MIN, LLONG_MAX)));
            return StateJson(state);
        });
    });
    server.Post("/_control/redirect", [&state](const httplib::Request& req, httplib::Response& res) {
        WithBody(req, res, [&state](const json& body) {
            state.SetRedirectKeyword(body.at("keyword").get<std::string>());
            return StateJson(state);
        });
    });
    server.Post("/_control/overload", [&state](const httplib::Request& req, httplib::Response& res) {
        WithBody(req, res, [&state](const json& body) {
            // A missing "rate" defaults to 0.0; a rate that is not a number makes value() throw a
            // type error, answered 400.
            state.SetOverload(ItemNumbers(body), body.value("rate", 0.0));
            return StateJson(state);
        });
    });
    // The password and root are captured by value, so the handler does not depend on the lifetime
    // of the caller's strings.
    server.Post("/_control/update", [&state, packagePassword, packageRoot](const httplib::Request& req,
                                                                          httplib::Response& res) {
        WithBody(req, res, [&state, &packagePassword, &packageRoot](const json& body) {
            // Starts from the files currently served, so keys left out of the body keep their
            // values. The new set is stored only after every step succeeds, so a failing build
            // leaves the state unchanged.
            TDemoUpdateFiles files = state.UpdateFiles();
            if (body.contains("version"))
                files.VersionText = body["version"].is_null() ? std::nullopt
                                                              : std::optional(body["version"].get<std::string>());
            // "package": null stops serving the package; if "packageDir" is in the same body, the
            // newly built package replaces it.
            if (body.contains("package") && body["package"].is_null()) files.Package.reset();
            if (body.contains("packageDir")) {
                const std::string trailerVersion =
                    body.value("packageVersion", files.VersionText.value_or(std::string()));
                const std::string folder = PackageFolder(body["packageDir"].get<std::string>(), packageRoot);
                files.Package = std::make_shared<const std::string>(
                    BuildUpdatePackage(folder, trailerVersion, body.value("password", packagePassword)));
            }
            state.SetUpdateFiles(std::move(files));
            return StateJson(state);
        });
    });
    // Reports passwords as received, alongside the raw body, so a test can check what the client
    // sent.
    server.Get("/_control/logins", [&state](const httplib::Request&, httplib::Response& res) {
        json list = json::array();
        for (const auto& attempt : state.LoginAttempts())
            list.push_back({{"userName", attempt.UserName},
                            {"password", attempt.Password},
                            {"accepted", attempt.Accepted},
                            {"body", attempt.Body}});
        Reply(res, list);
    });
    server.Get("/_control/statistics", [&state](const httplib::Request&, httplib::Response& res) {
        json list = json::array();
        for (const auto& record : state.StatisticsRecords())
            list.push_back({{"appName", record.AppName}, {"tongjiType", record.TongjiType}, {"body", record.Body}});
        Reply(res, list);
    });
    server.Post("/_control/clear", [&state](const httplib::Request&, httplib::Response& res) {
        state.ClearReceived();
        Reply(res, StateJson(state));
    });
}
