#include "DemoControl.h"

#include "DemoState.h"
#include "DemoUpdate.h"
#include "platform/Exception.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>

namespace {

using json = nlohmann::json;

// Received bodies may hold any bytes: never let one of them break the reply.
std::string Dump(const json& value)
{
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
        const json body = req.body.empty() ? json::object() : json::parse(req.body);
        if (!body.is_object()) throw Exception("the body must be a JSON object");
        Reply(res, change(body));
    } catch (const json::exception& error) {
        res.status = 400;
        Reply(res, {{"error", error.what()}});
    } catch (const Exception& error) {
        res.status = 400;
        Reply(res, {{"error", error.Message()}});
    } catch (const std::exception& error) {
        res.status = 500;   // the machine's fault (temporary folder, memory), not the request's
        Reply(res, {{"error", error.what()}});
    }
}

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

void RegisterControlHandlers(httplib::Server& server, TDemoState& state, const std::string& packagePassword)
{
    server.Get("/_control/state", [&state](const httplib::Request&, httplib::Response& res) {
        Reply(res, StateJson(state));
    });
    server.Post("/_control/latency", [&state](const httplib::Request& req, httplib::Response& res) {
        WithBody(req, res, [&state](const json& body) {
            state.SetLatency(std::chrono::milliseconds(body.at("ms").get<long long>()));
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
            state.SetOverload(body.value("items", std::set<int>()), body.value("rate", 0.0));
            return StateJson(state);
        });
    });
    server.Post("/_control/update", [&state, packagePassword](const httplib::Request& req, httplib::Response& res) {
        WithBody(req, res, [&state, &packagePassword](const json& body) {
            TDemoUpdateFiles files = state.UpdateFiles();
            if (body.contains("version"))
                files.VersionText = body["version"].is_null() ? std::nullopt
                                                              : std::optional(body["version"].get<std::string>());
            if (body.contains("package") && body["package"].is_null()) files.Package.reset();
            if (body.contains("packageDir")) {
                const std::string trailerVersion =
                    body.value("packageVersion", files.VersionText.value_or(std::string()));
                files.Package = std::make_shared<const std::string>(BuildUpdatePackage(
                    body["packageDir"].get<std::string>(), trailerVersion, body.value("password", packagePassword)));
            }
            state.SetUpdateFiles(std::move(files));
            return StateJson(state);
        });
    });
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
