#include "DemoHttpServer.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <string_view>

namespace {

// Chunk sizes and line ends of a chunked body come on top of its bytes.
constexpr std::size_t MaxBodyFramingBytes = 64 * 1024;

int Milliseconds(time_t seconds, time_t microseconds)
{
    return static_cast<int>(seconds * 1000 + microseconds / 1000);
}

bool WaitFor(int fd, short events, int milliseconds)
{
    for (;;) {
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, milliseconds);
        if (ready < 0 && errno == EINTR) continue;
        return ready > 0;
    }
}

void AddressOf(int fd, bool peer, std::string& ip, int& port)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    const int got = peer ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length)
                         : ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    char host[NI_MAXHOST];
    char service[NI_MAXSERV];
    if (got != 0 || ::getnameinfo(reinterpret_cast<sockaddr*>(&address), length, host, sizeof host, service,
                                  sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return;
    ip = host;
    port = std::stoi(service);
}

// One connection's bytes as cpp-httplib reads them, counted per request: the header
// block up to its empty line, then the body. A request past either limit is answered
// here (431 or 413) and the connection ends; what cpp-httplib would still write is dropped.
class TLimitedStream : public httplib::Stream {
public:
    TLimitedStream(int fd, int readTimeoutMs, int writeTimeoutMs)
        : FFd(fd), FReadTimeoutMs(readTimeoutMs), FWriteTimeoutMs(writeTimeoutMs) {}

    void StartRequest()
    {
        FInHeader = true;
        FLineHasText = true;   // the request line, even an empty one, is no end of the header
        FHeaderBytes = 0;
        FBodyBytes = 0;
    }
    bool Refused() const { return FRefused; }
    // Whether another request has begun (bytes waiting) within the time given.
    bool WaitForRequest(int milliseconds) const
    {
        return FStart < FEnd || WaitFor(FFd, POLLIN, milliseconds);
    }

    bool is_readable() const override { return !FRefused && WaitForRequest(FReadTimeoutMs); }
    bool is_writable() const override { return !FRefused && WaitFor(FFd, POLLOUT, FWriteTimeoutMs); }

    ssize_t read(char* ptr, size_t size) override
    {
        if (FRefused) return -1;
        if (FStart == FEnd) {
            if (!WaitFor(FFd, POLLIN, FReadTimeoutMs)) return -1;
            ssize_t got;
            do
                got = ::recv(FFd, FBuffer, sizeof FBuffer, 0);
            while (got < 0 && errno == EINTR);
            if (got <= 0) return got;
            FStart = 0;
            FEnd = static_cast<std::size_t>(got);
        }
        const std::size_t count = std::min(size, FEnd - FStart);
        if (!Count(std::string_view(FBuffer + FStart, count))) return -1;
        std::copy(FBuffer + FStart, FBuffer + FStart + count, ptr);
        FStart += count;
        return static_cast<ssize_t>(count);
    }

    ssize_t write(const char* ptr, size_t size) override
    {
        if (FRefused) return -1;
        return Send(ptr, size);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override { AddressOf(FFd, true, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { AddressOf(FFd, false, ip, port); }
    socket_t socket() const override { return FFd; }

private:
    // Counts bytes handed on; false (and the answer sent) once a limit is passed.
    bool Count(std::string_view bytes)
    {
        std::size_t at = 0;
        for (; FInHeader && at < bytes.size(); ++at) {
            if (++FHeaderBytes > DemoMaxRequestHeaderBytes)
                return Refuse(431, "Request Header Fields Too Large", "the request header is over 64 KiB");
            const char c = bytes[at];
            if (c == '\n') {
                FInHeader = FLineHasText;
                FLineHasText = false;
            } else if (c != '\r') {
                FLineHasText = true;
            }
        }
        FBodyBytes += bytes.size() - at;
        if (FBodyBytes > DemoMaxRequestBodyBytes + MaxBodyFramingBytes)
            return Refuse(413, "Payload Too Large", "the request body is over 1 MiB");
        return true;
    }

    bool Refuse(int status, std::string_view reason, std::string_view error)
    {
        const std::string body = "{\"error\":\"" + std::string(error) + "\"}";
        const std::string response = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) +
                                     "\r\nContent-Type: application/json\r\nContent-Length: " +
                                     std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        // The client may be busy sending still; it gets the answer if it reads.
        Send(response.data(), response.size());
        FRefused = true;
        return false;
    }

    ssize_t Send(const char* data, std::size_t size)
    {
        std::size_t sent = 0;
        while (sent < size) {
            if (!WaitFor(FFd, POLLOUT, FWriteTimeoutMs)) return -1;
            const ssize_t n = ::send(FFd, data + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
            if (n < 0) return -1;
            sent += static_cast<std::size_t>(n);
        }
        return static_cast<ssize_t>(sent);
    }

    const int FFd;
    const int FReadTimeoutMs;
    const int FWriteTimeoutMs;
    char FBuffer[16 * 1024];
    std::size_t FStart = 0;
    std::size_t FEnd = 0;
    bool FRefused = false;
    bool FInHeader = true;
    bool FLineHasText = true;
    std::size_t FHeaderBytes = 0;
    std::size_t FBodyBytes = 0;
};

} // namespace

TDemoHttpServer::TDemoHttpServer()
{
    set_payload_max_length(DemoMaxRequestBodyBytes);   // a Content-Length past it answers 413 at once
}

// As cpp-httplib serves a connection (requests while it is kept alive, each answered
// in turn), through the limited stream.
bool TDemoHttpServer::process_and_close_socket(socket_t sock)
{
    {
        TLimitedStream stream(sock, Milliseconds(read_timeout_sec_, read_timeout_usec_),
                              Milliseconds(write_timeout_sec_, write_timeout_usec_));
        const auto keepAliveEnd = [this] {
            return std::chrono::steady_clock::now() + std::chrono::seconds(keep_alive_timeout_sec_);
        };
        for (std::size_t left = keep_alive_max_count_; left > 0 && is_running(); --left) {
            // Waits in short steps, so that a stopping server does not wait for idle clients.
            bool arrived = false;
            for (const auto end = keepAliveEnd(); !arrived && is_running() && std::chrono::steady_clock::now() < end;)
                arrived = stream.WaitForRequest(50);
            if (!arrived) break;
            stream.StartRequest();
            bool closed = false;
            const bool ok = process_request(stream, left == 1, closed, nullptr);
            if (!ok || closed || stream.Refused()) break;
        }
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return true;
}
