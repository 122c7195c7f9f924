// How the login worker judges the replies of a service that answers: only the exact
// accepted text (ASCII letters in any case) signs in, and none of these writes a log
// line. This suite has a folder of its own, so the log folder beside it stays empty.
#include "LoginWorkerSupport.h"
#include "ScriptedServer.h"

#include "platform/Files.h"
#include "platform/TextCodec.h"
#include "settings/UnitGlobalVars.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {
using Script = TScriptedServer::TScript;

std::string Reply(const std::string& statusLine, const std::string& body) {
    return statusLine + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}
}  // namespace

TEST(LoginReply, OnlyTheWholeAcceptedTextSignsIn) {
    const struct {
        const char* what;
        std::string response;
        LPARAM answer;
    } cases[] = {
        {"the accepted text", Reply("HTTP/1.0 200 OK", R"({"LoginState":1})"), 1},
        {"all lower case", Reply("HTTP/1.0 200 OK", R"({"loginstate":1})"), 1},
        {"all upper case", Reply("HTTP/1.0 200 OK", R"({"LOGINSTATE":1})"), 1},
        {"a status that is not an error is not looked at", Reply("HTTP/1.0 401 Unauthorized", R"({"LoginState":1})"), 1},
        {"a trailing line break", Reply("HTTP/1.0 200 OK", "{\"LoginState\":1}\r\n"), 0},
        {"a blank after the colon", Reply("HTTP/1.0 200 OK", R"({"LoginState": 1})"), 0},
        {"a second member", Reply("HTTP/1.0 200 OK", R"({"LoginState":1,"User":"demo"})"), 0},
        {"the state 0", Reply("HTTP/1.0 200 OK", R"({"LoginState":0})"), 0},
        {"an empty body", Reply("HTTP/1.0 200 OK", ""), 0},
    };
    const std::filesystem::path logs = GetExeDir() + "Log";
    std::filesystem::remove_all(logs);
    TLoginAnswerWindow window;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TScriptedServer service;
        TEndpointRoots roots = DefaultEndpointRoots();
        roots.Account = Utf8ToUtf16(service.Url(""));
        SetEndpointRoots(roots);
        service.AddConnection(Script::Reply(c.response));
        EXPECT_EQ(RunLoginWorker(window, u"demo", u"demo123"), c.answer);
        service.Stop();
    }
    SetEndpointRoots(DefaultEndpointRoots());
    EXPECT_FALSE(std::filesystem::exists(logs));
}

TEST(LoginReply, TheComparisonFoldsAsciiLettersOnly) {
    EXPECT_TRUE(IsLoginAccepted(R"({"lOgInStAtE":1})"));
    EXPECT_FALSE(IsLoginAccepted(R"({"LoginState":1} )"));
    EXPECT_FALSE(IsLoginAccepted(R"({"LoginState":1})" + std::string(1, '\0')));
    EXPECT_FALSE(IsLoginAccepted(R"(["LoginState":1])"));
    EXPECT_FALSE(IsLoginAccepted(""));
}
