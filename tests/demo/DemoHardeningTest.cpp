// The services are a developer's tool on loopback, but real servers: bounded requests,
// control paths for local JSON requests only, malformed control values refused, and
// bounded memory for what they keep.
#include "DemoHttpServer.h"
#include "DemoTestSupport.h"

#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// Takes the digits after the last colon, so a root ending in ":8081" gives 8081.
int PortOf(const std::string& root) { return std::stoi(root.substr(root.rfind(':') + 1)); }

// Sends the bytes on a connection of its own (as far as the server reads them) and
// returns whatever came back before the server closed.
std::string RawExchange(const std::string& root, const std::string& bytes)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(PortOf(root)));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // On failure the text "connect failed" is returned, and its status line matches no expected
    // status.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return "connect failed";
    }
    std::string response;
    char buffer[4096];
    std::size_t sent = 0;
    bool sending = true;
    for (;;) {
        // POLLIN is always watched, so an early answer such as a 413 is collected while the
        // request is still being sent. POLLOUT is watched only while bytes remain, so a finished
        // sender does not spin.
        pollfd entry{fd, static_cast<short>(POLLIN | (sending ? POLLOUT : 0)), 0};
        // A 10-second silence or a poll error ends the exchange with whatever has arrived.
        if (::poll(&entry, 1, 10000) <= 0) break;
        if (entry.revents & POLLIN) {
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            // Zero means the server closed the connection, and a negative value means a read
            // error. Either way the reply is complete.
            if (got <= 0) break;
            response.append(buffer, static_cast<std::size_t>(got));
            continue;
        }
        if (entry.revents & (POLLERR | POLLHUP)) break;
        // At most 64 KiB is sent per call, without blocking. MSG_NOSIGNAL turns a closed peer into
        // an error return instead of a SIGPIPE that would end the test process.
        const ssize_t n = ::send(fd, bytes.data() + sent, std::min<std::size_t>(bytes.size() - sent, 65536),
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            // A full socket buffer or an interrupted call is retried after the next poll.
            if (errno == EAGAIN || errno == EINTR) continue;
            sending = false;   // the server stopped reading; its answer may still come
            continue;
        }
        sent += static_cast<std::size_t>(n);
        if (sent == bytes.size()) sending = false;
    }
    ::close(fd);
    return response;
}

// The status line is the text before the first CRLF. An empty response gives "".
std::string StatusLine(const std::string& response) { return response.substr(0, response.find("\r\n")); }

std::string Chunked(const std::string& body, std::size_t chunk)
{
    std::string framed;
    char size[32];
    for (std::size_t at = 0; at < body.size(); at += chunk) {
        const std::string piece = body.substr(at, chunk);
        // Chunk sizes are hexadecimal. A 5-byte piece gives "5\r\n", and a 60000-byte piece gives
        // "ea60\r\n".
        std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
        framed += size + piece + "\r\n";
    }
    // A zero-size chunk followed by an empty trailer ends the body.
    return framed + "0\r\n\r\n";
}

class DemoHardening : public TDemoServicesTest {
protected:
    // The Host value names the loopback address with the account service's port, so requests count
    // as local.
    std::string Host() const { return "127.0.0.1:" + std::to_string(PortOf(Roots().Account)); }
};

TEST_F(DemoHardening, ChunkedBodiesAreBoundedLikeOthers)
{
    const std::string record = "AppName=x&TongjiType=y";
    const std::string head = "POST /Tongji HTTP/1.1\r\nHost: " + Host() + "\r\nTransfer-Encoding: chunked\r\n"
                             "Content-Type: application/x-www-form-urlencoded\r\nConnection: close\r\n\r\n";
    // A small chunked body still arrives whole.
    EXPECT_EQ(StatusLine(RawExchange(Roots().Account, head + Chunked(record, 5))), "HTTP/1.1 400 Bad Request");
    ASSERT_EQ(Services().State().StatisticsRecords().size(), 1u);
    EXPECT_EQ(Services().State().StatisticsRecords()[0].Body, record);

    // Past the limit nothing is stored; the answer is 413 if the client reads it in time.
    const std::string big = record + "&pad=" + std::string(8 << 20, 'x');
    const std::string response = RawExchange(Roots().Account, head + Chunked(big, 60000));
    // An empty reply is allowed because the server may close before the whole request has been
    // sent.
    EXPECT_TRUE(response.empty() || StatusLine(response) == "HTTP/1.1 413 Payload Too Large") << StatusLine(response);
    EXPECT_EQ(Services().State().StatisticsRecords().size(), 1u);
    // Announced with its length, the same body is refused as well.
    const std::string announced = "POST /Tongji HTTP/1.1\r\nHost: " + Host() + "\r\nContent-Length: " +
                                  std::to_string(big.size()) + "\r\nConnection: close\r\n\r\n" + big;
    const std::string announcedResponse = RawExchange(Roots().Account, announced);
    EXPECT_TRUE(announcedResponse.empty() || StatusLine(announcedResponse) == "HTTP/1.1 413 Payload Too Large")
        << StatusLine(announcedResponse);
    EXPECT_EQ(Services().State().StatisticsRecords().size(), 1u);
}

TEST_F(DemoHardening, HeaderBlocksAreBounded)
{
    const std::string request = "GET /_control/state HTTP/1.1\r\nHost: " + Host() + "\r\n";
    // Many lines, one endless line, lines that end in a bare LF: all count.
    const std::string floods[] = {
        [] {
            std::string lines;
            for (int i = 0; i < 128; ++i) lines += "X-Pad-" + std::to_string(i) + ": " + std::string(8000, 'p') + "\r\n";
            return lines;
        }(),
        "X-Pad: " + std::string(1 << 20, 'p') + "\n",
        "X-Pad: " + std::string(1 << 20, 'p'),
    };
    for (const std::string& flood : floods) {
        const std::string response = RawExchange(Roots().Account, request + flood + "\r\n");
        EXPECT_TRUE(response.empty() || StatusLine(response) == "HTTP/1.1 431 Request Header Fields Too Large")
            << StatusLine(response);
    }
    // An ordinary header passes, and the service goes on serving.
    const std::string ordinary = RawExchange(Roots().Account, request + "Connection: close\r\nX-Pad: " +
                                                                  std::string(4000, 'p') + "\r\n\r\n");
    EXPECT_EQ(StatusLine(ordinary), "HTTP/1.1 200 OK");
}

TEST_F(DemoHardening, ControlTakesOnlyLocalHostsAndJson)
{
    const std::string port = std::to_string(PortOf(Roots().Site));
    struct TCase {
        std::string Host;
        std::string Type;
        int Status;
    };
    // Host names compare case-insensitively, and the port must match exactly with nothing after
    // it. Content types compare case-insensitively and may carry parameters. A missing type is
    // refused with 415.
    const TCase cases[] = {
        {"127.0.0.1:" + port, "application/json", 200},
        {"localhost:" + port, "application/json; charset=utf-8", 200},
        {"LocalHost:" + port, "Application/JSON", 200},
        {"rebound.example:" + port, "application/json", 403},
        {"127.0.0.1", "application/json", 403},
        {"127.0.0.1:1", "application/json", 403},
        {"127.0.0.1:" + port + ".rebound.example", "application/json", 403},
        {"127.0.0.1:" + port, "text/plain", 415},
        {"127.0.0.1:" + port, "application/x-www-form-urlencoded", 415},
        {"127.0.0.1:" + port, "", 415},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Host + " / " + c.Type);
        httplib::Client client(Roots().Site);
        httplib::Headers headers;
        if (!c.Host.empty()) headers.emplace("Host", c.Host);
        // With no type given, the POST carries no body.
        const auto post = c.Type.empty() ? client.Post("/_control/latency", headers)
                                         : client.Post("/_control/latency", headers, R"({"ms":5})", c.Type.c_str());
        ASSERT_TRUE(post);
        EXPECT_EQ(post->status, c.Status);
        // Control replies are JSON either way: "latencyMs" on success, "error" otherwise.
        EXPECT_TRUE(nlohmann::json::parse(post->body).contains(c.Status == 200 ? "latencyMs" : "error"));
        const auto get = client.Get("/_control/state", headers);
        ASSERT_TRUE(get);
        // Reading state needs only a local Host, so the cases refused with 415 for their content
        // type still get 200 on GET.
        EXPECT_EQ(get->status, c.Status == 403 ? 403 : 200);
    }
    // Without any Host (HTTP/1.0 allows that) nothing names the service as local.
    EXPECT_EQ(StatusLine(RawExchange(Roots().Site, "GET /_control/state HTTP/1.0\r\n\r\n")), "HTTP/1.1 403 Forbidden");

    // The services' own pages answer any host, as a site behind a name would.
    httplib::Client client(Roots().Forum);
    // The forum page is served whatever Host is sent.
    const auto page = client.Get("/member.php?mod=nodrikregister", {{"Host", "forum.example"}});
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
}

TEST_F(DemoHardening, ControlRefusesNumbersOfTheWrongKind)
{
    // Each body is refused with 400: non-integers, values outside the accepted range, booleans,
    // and an item list that is not an array.
    const std::pair<const char*, const char*> bad[] = {
        {"/_control/latency", R"({"ms":1e300})"},
        {"/_control/latency", R"({"ms":-1e300})"},
        {"/_control/latency", R"({"ms":2.5})"},
        {"/_control/latency", R"({"ms":18446744073709551615})"},
        {"/_control/latency", R"({"ms":true})"},
        {"/_control/overload", R"({"items":[1e300]})"},
        {"/_control/overload", R"({"items":[3000000000]})"},
        {"/_control/overload", R"({"items":[1.5]})"},
        {"/_control/overload", R"({"items":3})"},
    };
    for (const auto& [path, body] : bad) {
        const TFetched fetched = FetchPost(Roots().Site, path, body, "application/json");
        EXPECT_EQ(fetched.Status, 400) << path << " " << body;
        EXPECT_TRUE(nlohmann::json::parse(fetched.Body).contains("error")) << fetched.Body;
    }
    // The refused requests changed nothing: latency stays 0 and no items are overloaded.
    EXPECT_EQ(Services().State().Latency(), std::chrono::milliseconds(0));
    EXPECT_TRUE(Services().State().OverloadItems().empty());
    // The largest signed 64-bit value is accepted, and the stored latency is held at 60 seconds.
    EXPECT_EQ(FetchPost(Roots().Site, "/_control/latency", R"({"ms":9223372036854775807})", "application/json").Status,
              200);
    EXPECT_EQ(Services().State().Latency(), std::chrono::seconds(60));
    // Items accept the full 32-bit signed range, from -2147483648 to 2147483647.
    EXPECT_EQ(FetchPost(Roots().Site, "/_control/overload", R"({"items":[-2147483648,2147483647]})", "application/json")
                  .Status,
              200);
}

// What the services keep is bounded in bytes as well as in count; the newest stays.
TEST(DemoStateLimits, KeptRecordsAreBoundedInBytes)
{
    // Forty records of 1 MiB each of both kinds go past the byte allowance, so older ones must be
    // dropped, while the newest (index 39) stays last.
    TDemoState state;
    const std::string body(1 << 20, 'b');
    for (int i = 0; i < 40; ++i) {
        state.AddStatisticsRecord({"app" + std::to_string(i), "1", body});
        state.AddLoginAttempt({"user" + std::to_string(i), "password", false, body});
    }
    std::size_t statisticsBytes = 0;
    // The test's own size sum counts the body and app name plus one byte per record.
    for (const auto& record : state.StatisticsRecords()) statisticsBytes += record.Body.size() + record.AppName.size() + 1;
    std::size_t loginBytes = 0;
    for (const auto& attempt : state.LoginAttempts())
        loginBytes += attempt.Body.size() + attempt.UserName.size() + attempt.Password.size();
    EXPECT_LE(statisticsBytes, DemoMaxKeptBytes);
    EXPECT_LE(loginBytes, DemoMaxKeptBytes);
    // The allowance must still leave room for at least ten 1 MiB records.
    EXPECT_GE(state.StatisticsRecords().size(), 10u);
    EXPECT_EQ(state.StatisticsRecords().back().AppName, "app39");
    EXPECT_EQ(state.LoginAttempts().back().UserName, "user39");

    // One record bigger than the whole allowance is still the newest one kept.
    state.AddStatisticsRecord({"huge", "1", std::string(DemoMaxKeptBytes + 1, 'h')});
    // A record larger than DemoMaxKeptBytes evicts everything older and is then kept alone.
    ASSERT_EQ(state.StatisticsRecords().size(), 1u);
    EXPECT_EQ(state.StatisticsRecords()[0].AppName, "huge");

    // After ClearReceived, three tiny records fit together, so none of them is evicted.
    state.ClearReceived();
    for (int i = 0; i < 3; ++i) state.AddStatisticsRecord({"small", "1", "b"});
    EXPECT_EQ(state.StatisticsRecords().size(), 3u);
}

} // namespace
