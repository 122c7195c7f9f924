#include "ScriptedServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <stdexcept>

namespace {
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
    return text;
}

// The length of the first complete request in `bytes`, or 0 while it is incomplete.
std::size_t CompleteRequestLength(const std::string& bytes) {
    const std::size_t headerEnd = bytes.find("\r\n\r\n");
    if (headerEnd == std::string::npos)
        return 0;
    const std::string header = Lower(bytes.substr(0, headerEnd));
    std::size_t bodyLength = 0;
    const std::size_t field = header.find("\r\ncontent-length:");
    if (field != std::string::npos)
        bodyLength = std::stoul(header.substr(field + 17));
    const std::size_t total = headerEnd + 4 + bodyLength;
    return bytes.size() >= total ? total : 0;
}
}  // namespace

TScriptedServer::TScript& TScriptedServer::TScript::ExpectRequest() {
    FSteps.push_back({TKind::Expect, {}});
    return *this;
}

TScriptedServer::TScript& TScriptedServer::TScript::Send(std::string bytes) {
    FSteps.push_back({TKind::Send, std::move(bytes)});
    return *this;
}

TScriptedServer::TScript& TScriptedServer::TScript::Stall() {
    FSteps.push_back({TKind::Stall, {}});
    return *this;
}

TScriptedServer::TScript& TScriptedServer::TScript::Close() {
    FSteps.push_back({TKind::Close, {}});
    return *this;
}

TScriptedServer::TScript& TScriptedServer::TScript::Reset() {
    FSteps.push_back({TKind::Reset, {}});
    return *this;
}

TScriptedServer::TScript TScriptedServer::TScript::Reply(std::string response) {
    TScript script;
    script.ExpectRequest().Send(std::move(response)).Close();
    return script;
}

TScriptedServer::TScriptedServer() {
    FListenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    FStopFd = ::eventfd(0, EFD_CLOEXEC);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (FListenFd < 0 || FStopFd < 0 ||
        ::bind(FListenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(FListenFd, 64) != 0 ||
        ::getsockname(FListenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("scripted server: cannot listen on 127.0.0.1");
    FPort = ntohs(address.sin_port);
    FAcceptThread = std::thread(&TScriptedServer::AcceptLoop, this);
}

TScriptedServer::~TScriptedServer() {
    Stop();
    ::close(FListenFd);
    ::close(FStopFd);
}

void TScriptedServer::AddConnection(TScript script) {
    std::lock_guard<std::mutex> lock(FLock);
    FScripts.push_back(std::move(script));
}

std::string TScriptedServer::Url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(FPort) + std::string(path);
}

std::vector<std::string> TScriptedServer::Received() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FReceived;
}

std::size_t TScriptedServer::Accepted() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FReceived.size();
}

bool TScriptedServer::WaitForRequests(std::size_t count) {
    std::unique_lock<std::mutex> lock(FLock);
    return FRequestRead.wait_for(lock, std::chrono::seconds(20), [&] { return FRequests >= count; });
}

void TScriptedServer::Stop() {
    {
        std::lock_guard<std::mutex> lock(FLock);
        if (FStopped)
            return;
        FStopped = true;
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(FStopFd, &one, sizeof one);
    FAcceptThread.join();
    for (std::thread& connection : FConnections)
        connection.join();
}

// False when the server is stopping.
bool TScriptedServer::WaitReady(int fd, short events) const {
    pollfd fds[2] = {{fd, events, 0}, {FStopFd, POLLIN, 0}};
    while (::poll(fds, 2, -1) < 0)
        if (errno != EINTR)
            return false;
    return fds[1].revents == 0;
}

void TScriptedServer::AcceptLoop() {
    while (WaitReady(FListenFd, POLLIN)) {
        const int fd = ::accept4(FListenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            continue;
        std::lock_guard<std::mutex> lock(FLock);
        const std::size_t index = FReceived.size();
        FReceived.emplace_back();
        TScript script;
        if (FNextScript < FScripts.size())
            script = FScripts[FNextScript++];
        FConnections.emplace_back(&TScriptedServer::Serve, this, fd, index, std::move(script));
    }
}

// False when the client closed the connection (or the server stops).
bool TScriptedServer::ReadSome(int fd, std::size_t index, std::string& pending) {
    char buffer[16 * 1024];
    for (;;) {
        const ssize_t received = ::recv(fd, buffer, sizeof buffer, 0);
        if (received > 0) {
            pending.append(buffer, static_cast<std::size_t>(received));
            std::lock_guard<std::mutex> lock(FLock);
            FReceived[index].append(buffer, static_cast<std::size_t>(received));
            return true;
        }
        if (received == 0 || (errno != EAGAIN && errno != EINTR))
            return false;
        if (!WaitReady(fd, POLLIN))
            return false;
    }
}

bool TScriptedServer::SendAll(int fd, const std::string& bytes) const {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t sent = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (sent > 0)
            done += static_cast<std::size_t>(sent);
        else if (errno == EAGAIN) {
            if (!WaitReady(fd, POLLOUT))
                return false;
        } else if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

void TScriptedServer::Serve(int fd, std::size_t index, TScript script) {
    std::string pending;
    bool reset = false;
    for (const TScript::TStep& step : script.FSteps) {
        bool goOn = true;
        switch (step.Kind) {
        case TScript::TKind::Expect: {
            std::size_t length = 0;
            while (goOn && (length = CompleteRequestLength(pending)) == 0)
                goOn = ReadSome(fd, index, pending);
            if (goOn) {
                pending.erase(0, length);
                std::lock_guard<std::mutex> lock(FLock);
                ++FRequests;
                FRequestRead.notify_all();
            }
            break;
        }
        case TScript::TKind::Send:
            goOn = SendAll(fd, step.Bytes);
            break;
        case TScript::TKind::Stall:
            while (ReadSome(fd, index, pending)) {
            }
            goOn = false;
            break;
        case TScript::TKind::Reset:
            reset = true;
            goOn = false;
            break;
        case TScript::TKind::Close:
            goOn = false;
            break;
        }
        if (!goOn)
            break;
    }
    if (reset) {
        const linger abortive{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    }
    ::close(fd);
}
