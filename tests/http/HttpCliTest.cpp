// THttpCli against the scripted server: each case is a transcript of raw response
// bytes, the exact request bytes the server must see and the outcome of the call.
#include "ScriptedServer.h"
#include "http/HttpCli.h"
#include "platform/Streams.h"
#include "platform/TextCodec.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <new>
#include <ostream>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {
using TScript = TScriptedServer::TScript;

// These header lines appear in every request built here; AgentLine is the User-Agent sent when the
// test leaves Agent unset.
const std::string AcceptLine = "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n";
const std::string AgentLine = "User-Agent: Mozilla/4.0 (compatible; Tallowfen)\r\n";

// "{host}" in expected requests and scripted responses stands for 127.0.0.1:<port>.
std::string Expand(std::string text, const TScriptedServer& server) {
    // The loop searches from the start again after each replacement, which ends because the host
    // text contains no "{host}"; 6 is the length of "{host}".
    const std::string host = "127.0.0.1:" + std::to_string(server.Port());
    for (std::size_t at; (at = text.find("{host}")) != std::string::npos;)
        text.replace(at, 6, host);
    return text;
}

// An empty referer leaves out the Referer line; the order is request line, Accept, Referer,
// User-Agent, Host.
std::string GetRequest(const std::string& path, const std::string& referer = "") {
    return "GET " + path + " HTTP/1.0\r\n" + AcceptLine + (referer.empty() ? "" : "Referer: " + referer + "\r\n") +
           AgentLine + "Host: {host}\r\n\r\n";
}

// Content-Length comes last and counts body bytes, so an empty body gives "Content-Length: 0" with
// nothing after the blank line.
std::string PostRequest(const std::string& path, const std::string& body) {
    return "POST " + path + " HTTP/1.0\r\n" + AcceptLine +
           "Content-Type: application/x-www-form-urlencoded\r\n" + AgentLine + "Host: {host}\r\n" +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Copies the whole stream whatever its position, so bytes written before the call are included.
std::string Bytes(const TMemoryStream& stream) {
    return std::string(stream.Data().begin(), stream.Data().end());
}

std::string Utf8(const std::u16string& text) { return Utf16ToUtf8(text); }

// Its length, 26, is the position postAt uses to mean the end of the stream.
const std::string PostBody = "AppName=abc&TongjiType=xyz";   // 26 bytes

// One scripted exchange: Responses[i] is served on the i-th accepted connection, Requests[i] is
// the full byte text that connection must have received, and Status with Reason is what the client
// reports afterwards, whether or not it raised.
struct TTranscript {
    const char* Name;
    std::string Path;
    std::vector<std::string> Responses;   // one connection each: read the request, send, close
    std::vector<std::string> Requests;    // what each connection must have received
    std::string Body;                     // RcvdStream afterwards
    std::int32_t Status;
    // Expected ReasonPhrase; when ErrorCode is nonzero it must also equal the exception's message.
    std::string Reason;
    std::uint16_t ErrorCode = 0;          // 0: the call returns normally
    // Runs after URL and RcvdStream are set, so it can replace them; the second argument is a
    // stream owned by the test that can serve as SendStream.
    std::function<void(THttpCli&, TMemoryStream& postBody)> Setup = nullptr;
    bool Post = false;
    // Keep each connection open after the response, so that a client reading a body
    // that is not there would hang instead of passing.
    bool StallAfterResponse = false;
};

// gtest uses this overload to print a parameter in messages, so a case shows as its Name instead
// of a byte dump of the struct.
void PrintTo(const TTranscript& transcript, std::ostream* out) { *out << transcript.Name; }

// A count of zero or less gives an empty string.
std::string Repeat(const std::string& text, int count) {
    std::string result;
    for (int i = 0; i < count; ++i)
        result += text;
    return result;
}

std::vector<TTranscript> Transcripts() {
    const std::string ok5 = "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello";
    // With the limit at 1000, a 1000-byte body passes and 1001 bytes fail with code 13.
    const auto maxBody1000 = [](THttpCli& client, TMemoryStream&) { client.MaxBodySize = 1000; };
    const auto http11 = [](THttpCli& client, TMemoryStream&) { client.RequestVer = u"1.1"; };
    // Returns a Setup that fills the post stream and moves it to position; the client sends from
    // there, so postAt(26) sends an empty body with Content-Length 0.
    const auto postAt = [](std::int64_t position) {
        return [position](THttpCli& client, TMemoryStream& body) {
            body.WriteBuffer(PostBody.data(), PostBody.size());
            body.SetPosition(position);
            client.SendStream = &body;
        };
    };
    // Connection i answers a 302 to /ri with body bi; request 1 is for / and request i for
    // /r(i-1). Five relocations are followed and the sixth 302 is returned as is, so the body ends
    // as b6 and the earlier bodies are cut away.
    std::vector<std::string> sixRelocations, sixRequests;
    for (int i = 1; i <= 6; ++i) {
        sixRelocations.push_back("HTTP/1.0 302 Found\r\nLocation: /r" + std::to_string(i) +
                                 "\r\nContent-Length: 2\r\n\r\nb" + std::to_string(i));
        sixRequests.push_back(GetRequest(i == 1 ? "/" : "/r" + std::to_string(i - 1)));
    }
    // Points to note: "#top" sends "/" with no fragment; "next.php" from /a/b.php?x=1 resolves to
    // /a/next.php; a POST answered by 302 is followed by a GET without body. A connection closed
    // with no status line gives status 0 and code 9, while the transport failures report 404: 10
    // for a line over 65536 bytes, 11 for more than 1000 header lines, 12 for a broken chunk, 13
    // for a body past MaxBodySize, 14 for a short body, and 15 for a line break in a header value,
    // whose case expects no request at all.
    return {
        {"GET with query and referer", "/s.php?w=abc&order=0&page=2", {ok5},
         {GetRequest("/s.php?w=abc&order=0&page=2", "http://site.example/")}, "hello", 200, "OK", 0,
         [](THttpCli& client, TMemoryStream&) { client.Reference = u"http://site.example/"; }},
        {"empty path becomes a slash, fragment stays home", "#top", {ok5}, {GetRequest("/")}, "hello", 200, "OK"},
        {"POST from position 0", "/Tongji", {ok5}, {PostRequest("/Tongji", PostBody)}, "hello", 200, "OK", 0,
         postAt(0), true},
        {"POST from the end of its stream", "/Tongji", {ok5}, {PostRequest("/Tongji", "")}, "hello", 200, "OK", 0,
         postAt(26), true},
        {"302 followed on the same host, its body cut away", "/old",
         {"HTTP/1.0 302 Found\r\nLocation: /new\r\nContent-Length: 5\r\n\r\nmoved", "HTTP/1.0 200 OK\r\n\r\nfinal"},
         {GetRequest("/old"), GetRequest("/new")}, "final", 200, "OK"},
        {"five relocations followed, the sixth returned", "/", sixRelocations, sixRequests, "b6", 302, "Found"},
        {"relative location from the directory of the path", "/a/b.php?x=1",
         {"HTTP/1.0 302 Found\r\nLocation: next.php\r\n\r\n", ok5}, {GetRequest("/a/b.php?x=1"), GetRequest("/a/next.php")},
         "hello", 200, "OK", 0, nullptr, false, true},
        {"location //host/path takes the current scheme", "/",
         {"HTTP/1.0 301 Moved\r\nLocation: //{host}/x#frag\r\n\r\n", ok5}, {GetRequest("/"), GetRequest("/x")},
         "hello", 200, "OK"},
        {"absolute location", "/",
         {"HTTP/1.0 303 See Other\r\nLocation: HTTP://{host}/abs?q=1\r\nContent-Length: 0\r\n\r\n", ok5},
         {GetRequest("/"), GetRequest("/abs?q=1")}, "hello", 200, "OK"},
        {"POST answered with 302 becomes a GET without body", "/Login",
         {"HTTP/1.0 302 Found\r\nLocation: /welcome\r\n\r\n", ok5},
         {PostRequest("/Login", PostBody), GetRequest("/welcome")}, "hello", 200, "OK", 0, postAt(0), true},
        {"location to https fails after resolution", "/",
         {"HTTP/1.0 302 Found\r\nLocation: https://{host}/secure\r\n\r\n"}, {GetRequest("/")}, "", 501,
         "Protocol \"https\" not implemented", 501},
        {"404 raises with its reason and keeps the body", "/gone",
         {"HTTP/1.0 404 Not Found\r\nContent-Length: 7\r\n\r\nmissing"}, {GetRequest("/gone")}, "missing", 404,
         "Not Found", 404},
        {"500 raises", "/", {"HTTP/1.0 500 Internal Server Error\r\n\r\noops"}, {GetRequest("/")}, "oops", 500,
         "Internal Server Error", 500},
        {"401 returns normally", "/", {"HTTP/1.0 401 Unauthorized\r\nContent-Length: 4\r\n\r\ndeny"},
         {GetRequest("/")}, "deny", 401, "Unauthorized"},
        {"407 returns normally", "/", {"HTTP/1.0 407 Proxy Authentication Required\r\n\r\n"}, {GetRequest("/")}, "",
         407, "Proxy Authentication Required"},
        {"chunked body with extensions and trailer", "/",
         {"HTTP/1.1 200 OK\r\nTransfer-Encoding:  Chunked \r\n\r\n5;name=v\r\nhello\r\n6 \r\n world\r\n0\r\n"
          "X-Trailer: 1\r\n\r\n"},
         {GetRequest("/")}, "hello world", 200, "OK", 0, nullptr, false, true},
        {"body without length read until close", "/", {"HTTP/1.0 200 OK\r\nContent-Length: abc\r\n\r\nall of it"},
         {GetRequest("/")}, "all of it", 200, "OK"},
        {"page without status line", "/", {"<HTML>\r\n<body>x</body>\r\n"}, {GetRequest("/")},
         "<HTML>\r\n<body>x</body>\r\n", 200, "OK"},
        {"doctype without status line, any case", "/", {"<!doctype html><p>y"}, {GetRequest("/")},
         "<!doctype html><p>y", 200, "OK"},
        {"204 without length has no body", "/", {"HTTP/1.0 204 No Content\r\n\r\n"}, {GetRequest("/")}, "", 204,
         "No Content", 0, nullptr, false, true},
        {"304 without length has no body", "/", {"HTTP/1.0 304 Not Modified\r\n\r\n"}, {GetRequest("/")}, "", 304,
         "Not Modified", 0, nullptr, false, true},
        {"Content-Length: 0 has no body", "/", {"HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n"}, {GetRequest("/")},
         "", 200, "OK", 0, nullptr, false, true},
        {"status 100 skipped for a 1.1 request", "/",
         {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok"},
         {"GET / HTTP/1.1\r\n" + AcceptLine + AgentLine + "Host: {host}\r\n\r\n"}, "ok", 200, "OK", 0, http11},
        {"status 100 is the answer to a 1.0 request", "/", {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n\r\n"},
         {GetRequest("/")}, "", 100, "Continue", 0, nullptr, false, true},
        {"closed before any status line", "/", {""}, {GetRequest("/")}, "", 0,
         "HTTP no status code (connection closed prematurely)", 9},
        {"closed inside the header", "/", {"HTTP/1.0 200 OK\r\nContent-"}, {GetRequest("/")}, "", 404,
         "HTTP connection closed before the end of the response", 14},
        {"closed before Content-Length bytes", "/", {"HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\n12345"},
         {GetRequest("/")}, "12345", 404, "HTTP connection closed before the end of the response", 14},
        {"closed before the last chunk", "/", {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n"},
         {GetRequest("/")}, "abc", 404, "HTTP connection closed before the end of the response", 14},
        {"status line over 64 KiB", "/", {"HTTP/1.0 200 " + std::string(70000, 'x') + "\r\n\r\n"}, {GetRequest("/")},
         "", 404, "HTTP line longer than 65536 bytes", 10, nullptr, false, true},
        {"header line over 64 KiB", "/", {"HTTP/1.0 200 OK\r\nX-Big: " + std::string(70000, 'x') + "\r\n\r\n"},
         {GetRequest("/")}, "", 404, "HTTP line longer than 65536 bytes", 10, nullptr, false, true},
        {"1,000 header lines are fine", "/", {"HTTP/1.0 200 OK\r\n" + Repeat("X-A: b\r\n", 999) + "Content-Length: 1\r\n\r\n!"},
         {GetRequest("/")}, "!", 200, "OK"},
        {"1,001 header lines are not", "/", {"HTTP/1.0 200 OK\r\n" + Repeat("X-A: b\r\n", 1001) + "\r\n"},
         {GetRequest("/")}, "", 404, "HTTP header longer than 1000 lines", 11, nullptr, false, true},
        {"chunk size not hexadecimal", "/", {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n"},
         {GetRequest("/")}, "", 404, "HTTP chunk size is not hexadecimal", 12, nullptr, false, true},
        {"chunk size overflows", "/",
         {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1FFFFFFFFFFFFFFFF\r\nabc\r\n"}, {GetRequest("/")}, "",
         404, "HTTP chunk size overflows", 12, nullptr, false, true},
        {"chunk longer than its size", "/", {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nabc\r\n0\r\n\r\n"},
         {GetRequest("/")}, "ab", 404, "HTTP chunk not followed by a line end", 12, nullptr, false, true},
        {"body at the limit", "/", {"HTTP/1.0 200 OK\r\n\r\n" + std::string(1000, 'b')}, {GetRequest("/")},
         std::string(1000, 'b'), 200, "OK", 0, maxBody1000},
        {"Content-Length past the limit", "/", {"HTTP/1.0 200 OK\r\nContent-Length: 1001\r\n\r\n"}, {GetRequest("/")},
         "", 404, "HTTP body larger than 1000 bytes", 13, maxBody1000, false, true},
        {"body until close past the limit", "/", {"HTTP/1.0 200 OK\r\n\r\n" + std::string(1001, 'b')},
         {GetRequest("/")}, "", 404, "HTTP body larger than 1000 bytes", 13, maxBody1000, false, true},
        {"chunks past the limit", "/",
         {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3E8\r\n" + std::string(1000, 'c') + "\r\n1\r\n"},
         {GetRequest("/")}, std::string(1000, 'c'), 404, "HTTP body larger than 1000 bytes", 13, maxBody1000, false,
         true},
        // Chunking wins over an announced length, which is never trusted for an allocation.
        {"chunked body announcing a huge length", "/",
         {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 9223372036854775807\r\n\r\n"
          "5\r\nhello\r\n0\r\n\r\n"},
         {GetRequest("/")}, "hello", 200, "OK"},
        {"chunked body announcing a length past the limit", "/",
         {"HTTP/1.1 200 OK\r\nContent-Length: 5000\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n"},
         {GetRequest("/")}, "ok", 200, "OK", 0, maxBody1000},
        {"a bare CR in the reason phrase is left out", "/", {"HTTP/1.0 404 Not\rFORGED-LINE\r\n\r\n"},
         {GetRequest("/")}, "", 404, "NotFORGED-LINE", 404},
        {"a line break in a header value is refused", "/", {}, {}, "", 404, "HTTP request text contains a line break",
         15, [](THttpCli& client, TMemoryStream&) { client.Reference = u"http://a/\r\nX-Evil: 1"; }},
        {"no RcvdStream discards the body", "/", {ok5}, {GetRequest("/")}, "", 200, "OK", 0,
         [](THttpCli& client, TMemoryStream&) { client.RcvdStream = nullptr; }},
    };
}

class HttpTranscriptTest : public ::testing::TestWithParam<TTranscript> {};

TEST_P(HttpTranscriptTest, RequestBytesAndOutcome) {
    const TTranscript& transcript = GetParam();
    TScriptedServer server;
    // Each response gets its own connection, queued in order: the script waits for a request,
    // sends the response, then closes or, with StallAfterResponse, stays open so a client waiting
    // for more body bytes hangs until Timeout instead of ending at close.
    for (const std::string& response : transcript.Responses) {
        TScript script;
        // Expand fills {host} in responses too, so Location headers can name this server.
        script.ExpectRequest().Send(Expand(response, server));
        transcript.StallAfterResponse ? script.Stall() : script.Close();
        server.AddConnection(script);
    }
    THttpCli client;
    client.Timeout = 10;   // a hang fails the case instead of the whole run
    TMemoryStream received, postBody;
    // The URL is built once the server exists, since its port is part of it.
    client.URL = Utf8ToUtf16(server.Url(transcript.Path));
    client.RcvdStream = &received;
    // Setup runs last, so it can override RcvdStream set just above, as the no-RcvdStream case
    // does.
    if (transcript.Setup)
        transcript.Setup(client, postBody);

    // The exception is kept, not rethrown, so requests, body, status and reason are checked on
    // every path.
    std::optional<EHttpException> error;
    try {
        transcript.Post ? client.Post() : client.Get();
    } catch (const EHttpException& e) {
        error = e;
    }
    server.Stop();

    std::vector<std::string> expected;
    for (const std::string& request : transcript.Requests)
        expected.push_back(Expand(request, server));
    // Compares per connection; a case with no Requests thus checks that nothing was sent.
    EXPECT_EQ(server.Received(), expected);
    EXPECT_EQ(Bytes(received), transcript.Body);
    EXPECT_EQ(client.StatusCode(), transcript.Status);
    EXPECT_EQ(Utf8(client.ReasonPhrase()), transcript.Reason);
    if (transcript.ErrorCode == 0) {
        // The streamed message is only evaluated when the check fails, so error->what() is never
        // reached on an empty optional.
        EXPECT_FALSE(error) << error->what();
    } else {
        ASSERT_TRUE(error);
        EXPECT_EQ(error->ErrorCode, transcript.ErrorCode);
        EXPECT_EQ(error->Message(), transcript.Reason);
    }
}

// Test names may hold only letters, digits and underscores, so every other character of Name
// becomes '_': "404 raises with its reason and keeps the body" becomes
// "404_raises_with_its_reason_and_keeps_the_body".
INSTANTIATE_TEST_SUITE_P(Transcripts, HttpTranscriptTest, ::testing::ValuesIn(Transcripts()),
                         [](const ::testing::TestParamInfo<TTranscript>& info) {
                             std::string name;
                             for (const char* c = info.param.Name; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

// A GET into a UTF-8 string stream gives the page text, whatever the bytes.
TEST(HttpClient, StringStreamGivesThePage) {
    // The page holds multibyte UTF-8 text, so Content-Length counts bytes, not characters, and
    // ContentLength must report that byte count.
    TScriptedServer server;
    const std::string page = "<html>找到1,234个资源</html>";
    server.AddConnection(TScript::Reply("HTTP/1.0 200 OK\r\nContent-Type: Text/HTML; Charset=UTF-8\r\n"
                                        "Content-Length: " + std::to_string(page.size()) + "\r\n\r\n" + page));
    THttpCli client;
    TStringStream body;
    client.URL = Utf8ToUtf16(server.Url("/s.php"));
    client.RcvdStream = &body;
    client.Get();
    // TStringStream hands back the body as UTF-16, equal to the page decoded from UTF-8.
    EXPECT_EQ(body.DataString(), Utf8ToUtf16(page));
    // ContentType comes back lowercased in full, while RcvdHeader keeps each header line as sent,
    // without the status line or CRLF.
    EXPECT_EQ(client.ContentType(), u"text/html; charset=utf-8");
    EXPECT_EQ(client.ContentLength(), static_cast<std::int64_t>(page.size()));
    EXPECT_EQ(client.RcvdHeader(),
              (std::vector<std::u16string>{u"Content-Type: Text/HTML; Charset=UTF-8",
                                           u"Content-Length: " + Utf8ToUtf16(std::to_string(page.size()))}));
}

// The body goes to the stream's position; a relocation cuts back only what its own
// response added, and Location tells where the call ended up.
TEST(HttpClient, RelocationCutsBackToTheCallersBytes) {
    // The stream already holds "prefix:" (7 bytes); the 302's "first body" is appended and then
    // removed, leaving "prefix:second" with the position at its end, 7 + 6 = 13.
    TScriptedServer server;
    server.AddConnection(TScript::Reply("HTTP/1.0 302 Found\r\nLocation: /b/c?d\r\n\r\nfirst body"));
    server.AddConnection(TScript::Reply("HTTP/1.0 200 OK\r\n\r\nsecond"));
    THttpCli client;
    TMemoryStream body;
    body.WriteBuffer("prefix:", 7);
    client.URL = Utf8ToUtf16(server.Url("/a"));
    client.RcvdStream = &body;
    client.Get();
    EXPECT_EQ(Bytes(body), "prefix:second");
    EXPECT_EQ(body.Position(), 13);
    // Location reports the final address as an absolute URL, although the header gave only a path.
    EXPECT_EQ(Utf8(client.Location()), server.Url("/b/c?d"));
}

TEST(HttpClient, RelocationToAnotherServerOpensANewConnection) {
    // The relocation names another port, so a new connection is opened even though the first
    // response asked for keep-alive; the fragment is dropped, Referer and Agent are carried over,
    // and Host names the second server.
    TScriptedServer first, second;
    first.AddConnection(TScript::Reply("HTTP/1.0 302 Found\r\nLocation: " + second.Url("/there#part") +
                                       "\r\nConnection: keep-alive\r\nContent-Length: 0\r\n\r\n"));
    second.AddConnection(TScript::Reply("HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\nhere"));
    THttpCli client;
    TMemoryStream body;
    client.URL = Utf8ToUtf16(first.Url("/here"));
    client.Reference = u"http://ref.example/";
    client.Agent = u"Agent/1";
    client.RcvdStream = &body;
    client.Get();
    EXPECT_EQ(Bytes(body), "here");
    second.Stop();
    const std::string expected = "GET /there HTTP/1.0\r\n" + AcceptLine +
                                 "Referer: http://ref.example/\r\nUser-Agent: Agent/1\r\nHost: " +
                                 "127.0.0.1:" + std::to_string(second.Port()) + "\r\n\r\n";
    EXPECT_EQ(second.Received(), std::vector<std::string>{expected});
}

// A Cookie value goes only to the host and port of the address it was set with:
// not to another port or host a relocation names, again when one leads back.
TEST(HttpClient, CookieStaysWithItsServer) {
    // The chain is first /a, second /b, first /c, then /d on first's port named as localhost.
    // Requests /a and /c carry the cookie; /d reaches the same server under another host name and
    // gets none, nor does the second server.
    TScriptedServer first, second;
    first.AddConnection(TScript::Reply("HTTP/1.0 302 Found\r\nLocation: " + second.Url("/b") + "\r\n\r\n"));
    second.AddConnection(TScript::Reply("HTTP/1.0 302 Found\r\nLocation: " + first.Url("/c") + "\r\n\r\n"));
    first.AddConnection(TScript::Reply("HTTP/1.0 302 Found\r\nLocation: http://localhost:" +
                                       std::to_string(first.Port()) + "/d\r\n\r\n"));
    first.AddConnection(TScript::Reply("HTTP/1.0 200 OK\r\n\r\ndone"));
    THttpCli client;
    TMemoryStream body;
    client.URL = Utf8ToUtf16(first.Url("/a"));
    client.Cookie = u"session=secret";
    client.RcvdStream = &body;
    client.Get();
    EXPECT_EQ(Bytes(body), "done");
    first.Stop();
    second.Stop();
    const std::string cookieLine = "\r\nCookie: session=secret\r\n";
    const std::vector<std::string> atFirst = first.Received();
    ASSERT_EQ(atFirst.size(), 3u);
    EXPECT_NE(atFirst[0].find(cookieLine), std::string::npos) << atFirst[0];
    EXPECT_NE(atFirst[1].find(cookieLine), std::string::npos) << atFirst[1];
    EXPECT_EQ(atFirst[2].find("Cookie:"), std::string::npos) << atFirst[2];   // another host name
    ASSERT_EQ(second.Received().size(), 1u);
    EXPECT_EQ(second.Received()[0].find("Cookie:"), std::string::npos) << second.Received()[0];
}

// A name goes through the resolver (here from the hosts file); every address it
// gives is tried in turn.
TEST(HttpClient, HostNameIsResolved) {
    // The Host line keeps the name as written in the URL, not the address it resolved to.
    TScriptedServer server;
    server.AddConnection(TScript::Reply("HTTP/1.0 200 OK\r\n\r\nby name"));
    THttpCli client;
    TMemoryStream body;
    client.URL = u"http://localhost:" + Utf8ToUtf16(std::to_string(server.Port())) + u"/n";
    client.RcvdStream = &body;
    client.Get();
    EXPECT_EQ(Bytes(body), "by name");
    server.Stop();
    EXPECT_TRUE(server.Received().at(0).find("\r\nHost: localhost:" + std::to_string(server.Port()) + "\r\n") !=
                std::string::npos);
}

TEST(HttpClient, FollowRelocationOffReturnsTheRelocation) {
    // With FollowRelocation off the 302 is the result; Location is still resolved, "next" against
    // /dir/page giving /dir/next, and only one connection is made.
    TScriptedServer server;
    server.AddConnection(TScript::Reply("HTTP/1.0 302 Found\r\nLocation: next\r\n\r\n"));
    THttpCli client;
    client.URL = Utf8ToUtf16(server.Url("/dir/page"));
    client.FollowRelocation = false;
    client.Get();
    EXPECT_EQ(client.StatusCode(), 302);
    EXPECT_EQ(Utf8(client.Location()), server.Url("/dir/next"));
    EXPECT_EQ(server.Accepted(), 1u);
}

// A response with "Connection: keep-alive" leaves the connection open for the next
// call and for a relocation on the same server; Abort with no call closes it.
TEST(HttpClient, KeepAliveCarriesTheNextRequests) {
    TScriptedServer server;
    TScript script;
    // One connection serves all three requests: /a, then /b, whose 302 to /c is followed on the
    // same connection. Keep-Alive is matched in any case, the 302's body "x" is cut away, and
    // Received holds one string per connection, hence the three requests joined.
    script.ExpectRequest()
        .Send("HTTP/1.0 200 OK\r\nConnection: Keep-Alive\r\nContent-Length: 3\r\n\r\none")
        .ExpectRequest()
        .Send("HTTP/1.0 302 Found\r\nConnection: keep-alive\r\nLocation: /c\r\nContent-Length: 1\r\n\r\nx")
        .ExpectRequest()
        .Send("HTTP/1.0 200 OK\r\nConnection: keep-alive\r\nContent-Length: 5\r\n\r\nthree")
        .Stall();
    server.AddConnection(script);
    THttpCli client;
    TMemoryStream body;
    client.URL = Utf8ToUtf16(server.Url("/a"));
    client.RcvdStream = &body;
    client.Get();
    client.URL = Utf8ToUtf16(server.Url("/b"));
    client.Get();
    EXPECT_EQ(Bytes(body), "onethree");
    client.Abort();   // closes the kept connection, which ends the stalled script
    // Abort with no call in progress leaves the last call's status and reason in place.
    EXPECT_EQ(client.StatusCode(), 200);
    EXPECT_EQ(client.ReasonPhrase(), u"OK");
    server.Stop();
    EXPECT_EQ(server.Received(), std::vector<std::string>{Expand(GetRequest("/a") + GetRequest("/b") + GetRequest("/c"), server)});
}

// The server may close a kept connection between calls; the GET then goes out once
// more on a new connection instead of failing.
TEST(HttpClient, StaleKeptConnectionIsReplaced) {
    TScriptedServer server;
    TScript first;
    // The first script reads a second request and then closes without answering; the second Get
    // must then go out again on a new connection, so the body is "okagain" and two connections are
    // accepted.
    first.ExpectRequest().Send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok").ExpectRequest().Close();
    server.AddConnection(first);
    server.AddConnection(TScript::Reply("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nagain"));
    THttpCli client;
    TMemoryStream body;
    client.RequestVer = u"1.1";
    client.URL = Utf8ToUtf16(server.Url("/"));
    client.RcvdStream = &body;
    client.Get();
    client.Get();
    EXPECT_EQ(Bytes(body), "okagain");
    EXPECT_EQ(server.Accepted(), 2u);
}

TEST(HttpClient, LargePostAndBodyArriveWhole) {
    // 300 KiB up and 2 MiB down, filled with i*7 and i*13 patterns so a lost, repeated or shifted
    // piece changes the bytes.
    std::string upload(300 * 1024, '\0'), download(2 * 1024 * 1024, '\0');
    for (std::size_t i = 0; i < upload.size(); ++i)
        upload[i] = static_cast<char>(i * 7);
    for (std::size_t i = 0; i < download.size(); ++i)
        download[i] = static_cast<char>(i * 13);
    TScriptedServer server;
    server.AddConnection(TScript::Reply("HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(download.size()) +
                                        "\r\n\r\n" + download));
    THttpCli client;
    TMemoryStream sent, received;
    sent.WriteBuffer(upload.data(), upload.size());
    sent.SetPosition(0);
    client.URL = Utf8ToUtf16(server.Url("/up"));
    client.SendStream = &sent;
    client.RcvdStream = &received;
    client.Post();
    // EXPECT_TRUE on == keeps a failure from printing megabytes of data.
    EXPECT_TRUE(Bytes(received) == download);
    server.Stop();
    EXPECT_TRUE(server.Received().at(0) == Expand(PostRequest("/up", upload), server));
}

// What a failed call left behind: the client's status, the exception message and its code.
struct TFailure {
    std::int32_t Status;
    std::string Reason;
    std::uint16_t ErrorCode;
};

// Every failure also checks that the exception message equals the client's ReasonPhrase. Without
// an exception the case fails and a value-initialized TFailure (0, empty, 0) is returned.
TFailure CallAndCatch(THttpCli& client, bool post = false) {
    try {
        post ? client.Post() : client.Get();
    } catch (const EHttpException& e) {
        EXPECT_EQ(e.Message(), Utf8(client.ReasonPhrase()));
        return {client.StatusCode(), e.Message(), e.ErrorCode};
    }
    ADD_FAILURE() << "no EHttpException";
    return {};
}

TEST(HttpClientFailure, ConnectionRefused) {
    // A bound socket that does not listen refuses every connection.
    const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Port 0 lets the system pick a free port, which getsockname reads back; without listen,
    // connecting to it is refused.
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length), 0);
    THttpCli client;
    client.URL = u"http://127.0.0.1:" + Utf8ToUtf16(std::to_string(ntohs(address.sin_port))) + u"/";
    // The socket is held open until the call is done so its port stays taken.
    const TFailure failure = CallAndCatch(client);
    ::close(holder);
    // Connection failures report status 404, with the system text and the code in the reason.
    EXPECT_EQ(failure.Status, 404);
    EXPECT_EQ(failure.Reason, "Connection refused (Error #10061)");
    EXPECT_EQ(failure.ErrorCode, 10061);
}

TEST(HttpClientFailure, UnresolvableName) {
    THttpCli client;
    // Names under .invalid are reserved and never resolve.
    client.URL = u"http://no-such-host.invalid/page";
    const TFailure failure = CallAndCatch(client);
    EXPECT_EQ(failure.Status, 404);
    EXPECT_EQ(failure.Reason, "can't resolve hostname to IP address");
    EXPECT_EQ(failure.ErrorCode, 11001);
}

TEST(HttpClientFailure, BadPortCannotConnect) {
    THttpCli client;
    // 99999 lies outside the 16-bit port range; the failure comes at connect with code 10022.
    client.URL = u"http://127.0.0.1:99999/";
    const TFailure failure = CallAndCatch(client);
    EXPECT_EQ(failure.Reason, "can't connect: Invalid argument (Error #10022)");
    EXPECT_EQ(failure.ErrorCode, 10022);
}

TEST(HttpClientFailure, OtherSchemeAfterResolution) {
    THttpCli client;
    // ftp is refused with 501 only after the address is resolved; with an unresolvable host, https
    // fails on resolution first with 11001.
    client.URL = u"ftp://127.0.0.1/file";
    TFailure failure = CallAndCatch(client);
    EXPECT_EQ(failure.Status, 501);
    EXPECT_EQ(failure.Reason, "Protocol \"ftp\" not implemented");
    EXPECT_EQ(failure.ErrorCode, 501);
    client.URL = u"https://no-such-host.invalid/";   // resolution comes first
    failure = CallAndCatch(client);
    EXPECT_EQ(failure.ErrorCode, 11001);
}

TEST(HttpClientFailure, PostWithoutStreamLeavesResultsAlone) {
    TScriptedServer server;
    server.AddConnection(TScript::Reply("HTTP/1.0 401 Who\r\n\r\n"));
    THttpCli client;
    client.URL = Utf8ToUtf16(server.Url("/"));
    // The earlier GET leaves 401 "Who"; Post without SendStream fails with code 2 and leaves that
    // status and reason unchanged.
    client.Get();
    try {
        client.Post();
        FAIL() << "no EHttpException";
    } catch (const EHttpException& e) {
        EXPECT_EQ(e.Message(), "HTTP component has nothing to post or put");
        EXPECT_EQ(e.ErrorCode, 2);
    }
    EXPECT_EQ(client.StatusCode(), 401);
    EXPECT_EQ(client.ReasonPhrase(), u"Who");
}

// Memory running out while the body arrives fails the call like any other failure.
TEST(HttpClientFailure, OutOfMemoryIsAnHttpException) {
    // Every Write throws bad_alloc, which the client turns into an EHttpException with
    // httperrOutOfMemory and status 404.
    class TFullStream : public TMemoryStream {
    public:
        std::size_t Write(const void*, std::size_t) override { throw std::bad_alloc(); }
    };
    TScriptedServer server;
    server.AddConnection(TScript::Reply("HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello"));
    THttpCli client;
    TFullStream body;
    client.URL = Utf8ToUtf16(server.Url("/"));
    client.RcvdStream = &body;
    const TFailure failure = CallAndCatch(client);
    EXPECT_EQ(failure.Reason, "HTTP component ran out of memory");
    EXPECT_EQ(failure.ErrorCode, httperrOutOfMemory);
    EXPECT_EQ(failure.Status, 404);
}

TEST(HttpClientFailure, ResetByPeer) {
    TScriptedServer server;
    TScript script;
    // After part of a body the connection is reset instead of closed.
    script.ExpectRequest().Send("HTTP/1.0 200 OK\r\n\r\npart").Reset();
    server.AddConnection(script);
    THttpCli client;
    client.URL = Utf8ToUtf16(server.Url("/"));
    const TFailure failure = CallAndCatch(client);
    // The reset may overtake the bytes sent before it.
    EXPECT_EQ(failure.ErrorCode, 10054);
    EXPECT_EQ(failure.Reason, "Connection reset by peer (Error #10054)");
    EXPECT_EQ(failure.Status, 404);
}

// A server that accepts and never answers: the inactivity limit ends the call, and
// the client is usable again afterwards.
TEST(HttpClientThreaded, TimeoutEndsASilentCall) {
    // The stalled first connection ends with code 8 after the 1-second limit; the second Get is
    // served by the next scripted connection.
    TScriptedServer server;
    TScript silent;
    silent.Stall();
    server.AddConnection(silent);
    server.AddConnection(TScript::Reply("HTTP/1.0 200 OK\r\n\r\nlater"));
    THttpCli client;
    TMemoryStream body;
    client.URL = Utf8ToUtf16(server.Url("/"));
    client.RcvdStream = &body;
    client.Timeout = 1;
    const TFailure failure = CallAndCatch(client);
    EXPECT_EQ(failure.Reason, "Request aborted on timeout");
    EXPECT_EQ(failure.ErrorCode, 8);
    EXPECT_EQ(failure.Status, 404);
    client.Get();
    EXPECT_EQ(Bytes(body), "later");
}

TEST(HttpClientThreaded, AbortFromAnotherThreadAndBusy) {
    TScriptedServer server;
    TScript stall;
    stall.ExpectRequest().Send("HTTP/1.0 200 OK\r\n\r\nsome").Stall();
    server.AddConnection(stall);
    THttpCli client;
    TMemoryStream body;
    client.Name = u"Cli1";
    client.URL = Utf8ToUtf16(server.Url("/"));
    client.RcvdStream = &body;
    // The long timeout keeps the timeout from ending the call before Abort does.
    client.Timeout = 30;
    // The first call runs on another thread; WaitForRequests(1) makes sure its request has reached
    // the server, so the client is busy when the second Get starts.
    std::future<TFailure> call = std::async(std::launch::async, [&] { return CallAndCatch(client); });
    ASSERT_TRUE(server.WaitForRequests(1));

    try {
        client.Get();
        ADD_FAILURE() << "no EHttpException";
    } catch (const EHttpException& e) {
        // A call on a busy client fails at once with code 1 and the client's Name in the message.
        EXPECT_EQ(e.Message(), "HTTP component Cli1 is busy");
        EXPECT_EQ(e.ErrorCode, 1);
    }
    client.Abort();
    // Abort from this thread ends the stalled call with code 3 and status 404.
    const TFailure failure = call.get();
    EXPECT_EQ(failure.Reason, "Connection aborted on request");
    EXPECT_EQ(failure.ErrorCode, 3);
    EXPECT_EQ(failure.Status, 404);
}

}  // namespace
