// The login worker against a scripted account service and the demo one: the request
// it sends, what a failed request leads to, and the demo accounts.
#include "LoginWorkerSupport.h"
#include "ScriptedServer.h"

#include "DemoServices.h"
#include "common/FunLib.h"
#include "platform/Files.h"
#include "platform/TextCodec.h"
#include "settings/UnitGlobalVars.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {
using Script = TScriptedServer::TScript;

const std::string Accepted = "HTTP/1.0 200 OK\r\nContent-Length: 16\r\n\r\n{\"LoginState\":1}";

// Points only the account root at the given address and leaves every other root at its default, so
// each test can aim the worker at its own server.
void PointLoginAt(const std::string& root) {
    TEndpointRoots roots = DefaultEndpointRoots();
    roots.Account = Utf8ToUtf16(root);
    SetEndpointRoots(roots);
}

// Every "E1" log line beside the executable, of any day and minute.
std::string AllE1Lines() {
    // Both filesystem calls take an error_code, so a missing or unreadable log folder yields an
    // empty string instead of an exception. Files of every subfolder are joined, whatever day or
    // minute their name carries.
    std::string lines;
    const std::filesystem::path logs = GetExeDir() + "Log";
    std::error_code error;
    if (!std::filesystem::exists(logs, error)) return lines;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(logs, error)) {
        if (!entry.is_regular_file() || !entry.path().filename().string().starts_with("E1_")) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        lines += text.str();
    }
    return lines;
}

std::string Repeat(const std::string& part, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += part;
    return text;
}

// A token no other test's log line holds.
std::string UniqueToken(const char* what) {
    // The process id and the steady clock tick count together keep a reason phrase from matching a
    // log line left by another test or an earlier run.
    return std::string(what) + "-" + std::to_string(getpid()) + "-" +
           std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
}

// A port on 127.0.0.1 that nobody listens on: bound, never listened, closed.
std::uint16_t ClosedPort() {
    // Binding to port 0 lets the kernel pick a free port, getsockname reads which one it chose,
    // and closing the socket before any listen leaves a port on which a connect is refused.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

// SetUp points the worker at this fixture's server, and TearDown stops it and restores the default
// roots so later tests start from the defaults.
class LoginWorkerTest : public ::testing::Test {
protected:
    void SetUp() override { PointLoginAt(server.Url("")); }
    void TearDown() override {
        server.Stop();
        SetEndpointRoots(DefaultEndpointRoots());
    }
    TScriptedServer server;
    TLoginAnswerWindow window;
};
}  // namespace

// Each case fixes the exact form body: the two scrambled values are joined with '&' without
// percent-escaping, so Base64 '+', '=' and CR LF reach the wire as they are, and an empty name
// still gives an empty "UserName=" field.
TEST(LoginRequestBody, ScrambledValuesJoinedWithoutEscaping) {
    const struct {
        const char* what;
        std::u16string name;
        std::u16string password;
        std::string body;
    } cases[] = {
        {"the worked example", u"abc", u"demo", "UserName=JjYW&Password=bw==ZGVt"},
        {"Base64 '+' and '=' stay as they are", u"demo123", u">>>?", "UserName=EyMw==ZGVtbz&Password=Pw==Pj4+"},
        {"an empty name is still sent", u"", u"abc", "UserName=&Password=JjYW"},
        // 60 bytes: "YWFh" twenty times, CR LF after the 76th character; the last ten
        // characters (line break inside) swapped with the first ten.
        {"a long value keeps the line break of its wrapped Base64", std::u16string(60, u'a'), u"abc",
         "UserName=YWFh\r\nYWFh" "Fh" + Repeat("YWFh", 15) + "YWFhYWFhYW" "&Password=JjYW"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(LoginRequestBody(c.name, c.password), c.body);
    }
}

TEST(LoginRequestBody, TrimRemovesControlsAndBlanksAtBothEndsOnly) {
    // Only code points up to 32 are cut, and only at the ends, so the blank between "a" and "b"
    // stays. A value of blanks alone becomes empty, and the ideographic space above 32 is kept.
    EXPECT_EQ(TrimLoginValue(u" \t\r\n\x01 a b \x1f "), u"a b");
    EXPECT_EQ(TrimLoginValue(u"   "), u"");
    EXPECT_EQ(TrimLoginValue(u"\u3000x\u3000"), u"\u3000x\u3000");   // only codes up to 32
}

// The server is stopped before its record is read, so the one request is complete. The body
// "UserName=JjYW&Password=Pw==Pj4+" is 9+4+10+8 = 31 bytes, which the Content-Length line must
// state.
TEST_F(LoginWorkerTest, RequestBytesArePostWithItsAgentAndNoReferer) {
    server.AddConnection(Script::Reply(Accepted));
    EXPECT_EQ(RunLoginWorker(window, u"abc", u">>>?"), 1);
    server.Stop();
    const std::string body = "UserName=JjYW&Password=Pw==Pj4+";
    const std::string expected =
        "POST /Login HTTP/1.0\r\n"
        "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n"
        "Content-Type: application/x-www-form-urlencoded\r\n"
        "User-Agent: Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 6.1; WOW64; Trident/4.0; SLCC2; .NET CLR "
        "2.0.50727; .NET CLR 3.5.30729; .NET CLR 3.0.30729; Media Center PC 6.0; .NET4.0C; .NET4.0E)\r\n"
        "Host: 127.0.0.1:" + std::to_string(server.Port()) + "\r\n"
        "Content-Length: " + std::to_string(body.size()) + "\r\n"
        "\r\n" + body;
    ASSERT_EQ(server.Received().size(), 1u);
    EXPECT_EQ(server.Received()[0], expected);
}

// The reply body carries the accepted text, yet the error status makes the answer 0. The reason
// phrase is a fresh token, so the log can be searched for exactly this request.
TEST_F(LoginWorkerTest, AFailedRequestAnswersZeroFirstThenLogsItsMessage) {
    const struct {
        const char* status;
    } cases[] = {{"404"}, {"500"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        const std::string reason = UniqueToken("Refused");
        TScriptedServer service;
        PointLoginAt(service.Url(""));
        service.AddConnection(
            Script::Reply("HTTP/1.0 " + std::string(c.status) + " " + reason + "\r\n\r\n{\"LoginState\":1}"));
        // This starts true, so the check below also fails when the hook never runs. The hook runs
        // while the worker waits in its send, so finding the reason there would mean the log line
        // came before the answer.
        bool loggedBeforeAnswer = true;
        window.OnAnswer = [&] { loggedBeforeAnswer = AllE1Lines().find(reason) != std::string::npos; };
        EXPECT_EQ(RunLoginWorker(window, u"demo", u"demo123"), 0);
        window.OnAnswer = nullptr;
        EXPECT_FALSE(loggedBeforeAnswer);
        // Once the worker has ended, its message must be in the log, followed by CR LF.
        EXPECT_NE(AllE1Lines().find(reason + "\r\n"), std::string::npos);
        service.Stop();
    }
}

TEST_F(LoginWorkerTest, NoServiceAnswersZeroAndLogsTheRefusal) {
    // Nothing listens on this port, so the connect fails and the system's "Connection refused"
    // text is expected in the log.
    PointLoginAt("http://127.0.0.1:" + std::to_string(ClosedPort()));
    EXPECT_EQ(RunLoginWorker(window, u"demo", u"demo123"), 0);
    EXPECT_NE(AllE1Lines().find("Connection refused"), std::string::npos);
}

TEST_F(LoginWorkerTest, TakesTheAddressWhenCreated) {
    // The worker is built while the root still points at the scripted server, and the root is
    // moved to a closed port before it runs. An answer of 1 shows the address was taken at
    // construction.
    server.AddConnection(Script::Reply(Accepted));
    TLoginCheckThread worker;
    worker.FreeOnTerminate = false;
    PointLoginAt("http://127.0.0.1:" + std::to_string(ClosedPort()));
    worker.SetMainHandle(window.Handle());
    worker.Resume();
    worker.WaitFor();
    ASSERT_EQ(window.Answers().size(), 1u);
    EXPECT_EQ(window.Answers()[0].LParam, 1);
}

TEST_F(LoginWorkerTest, SeveralWorkersAnswerEachInTheOrderTheyFinish) {
    // The first connection stalls until the server stops; the second is answered at once.
    server.AddConnection(Script().ExpectRequest().Stall());
    server.AddConnection(Script::Reply(Accepted));
    TLoginCheckThread slow;   // waited for below: its failure is logged after its answer
    slow.FreeOnTerminate = false;
    slow.SetMainHandle(window.Handle());
    slow.Resume();
    ASSERT_TRUE(server.WaitForRequests(1));
    auto* quick = new TLoginCheckThread();   // frees itself, as the dialog's workers do
    quick->SetMainHandle(window.Handle());
    quick->Resume();
    ASSERT_TRUE(window.WaitForAnswers(1));
    EXPECT_EQ(window.Answers()[0].LParam, 1);
    server.Stop();
    ASSERT_TRUE(window.WaitForAnswers(2));
    EXPECT_EQ(window.Answers()[1].LParam, 0);
    // Waiting for the slow thread here lets it end before the fixture stops the server and
    // restores the roots.
    slow.WaitFor();
}

TEST_F(LoginWorkerTest, AClosedWindowLeavesTheWorkerToFinish) {
    server.AddConnection(Script::Reply(Accepted));
    TLoginCheckThread worker;
    worker.FreeOnTerminate = false;
    {
        TLoginAnswerWindow closed;
        // The window is destroyed before the worker runs, so its handle is stale. The test checks
        // only that the worker still sends its one request and ends.
        worker.SetMainHandle(closed.Handle());
    }
    worker.Resume();
    worker.WaitFor();
    EXPECT_EQ(server.Received().size(), 1u);
}

TEST(LoginDemoService, AcceptsTheDemoAccountAndRefusesAWrongPassword) {
    // This suite has no fixture, so the demo services are started here and the default roots are
    // restored by hand at the end.
    TDemoServices demo{TDemoOptions()};
    PointLoginAt(demo.Roots().Account);
    TLoginAnswerWindow window;
    const struct {
        std::u16string name;
        std::u16string password;
        LPARAM answer;
    } cases[] = {
        {u"demo", u"demo123", 1},
        {u"demo", u"demo124", 0},
        {u"nobody", u"demo123", 0},
        {u"", u"demo123", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.name + u"/" + c.password));
        EXPECT_EQ(RunLoginWorker(window, c.name, c.password), c.answer);
    }
    // The demo service records the four attempts in order. The first shows that the scrambled
    // values arrive as the plain name and password and are accepted.
    const std::vector<TDemoLoginAttempt> attempts = demo.State().LoginAttempts();
    ASSERT_EQ(attempts.size(), 4u);
    EXPECT_EQ(attempts[0].UserName, "demo");
    EXPECT_EQ(attempts[0].Password, "demo123");
    EXPECT_TRUE(attempts[0].Accepted);
    SetEndpointRoots(DefaultEndpointRoots());
}

TEST(LoginDemoService, ALongPasswordArrivesWholeThroughItsLineBreaks) {
    TDemoOptions options;
    // At 70 bytes the Base64 form is 96 characters, past the 76 at which a CR LF is inserted, so
    // the service must decode the password across the line break to accept it.
    const std::string longPassword(70, 'p');
    options.Accounts.push_back({"long", longPassword});
    TDemoServices demo(options);
    PointLoginAt(demo.Roots().Account);
    TLoginAnswerWindow window;
    EXPECT_EQ(RunLoginWorker(window, u"long", Utf8ToUtf16(longPassword)), 1);
    SetEndpointRoots(DefaultEndpointRoots());
}
