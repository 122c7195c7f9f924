/*
 * Implements THttpTransport over nonblocking POSIX sockets. Each blocking step (connect, send,
 * receive, waiting for a resolver thread) goes through WaitFor. WaitFor polls the target
 * descriptor together with an eventfd that Wake() signals from another thread, and enforces the
 * inactivity limit measured from the last Touch(). Resolve answers numeric addresses directly and
 * hands names to a detached thread, so a wait can be abandoned. Connect tries each address with
 * the port written in and keeps the first socket that connects. Errors are converted to WinSock
 * numbers before being raised.
 */
#include "http/HttpTransport.h"

#include "http/HttpException.h"
#include "http/SocketErrors.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace {
[[noreturn]] void SocketFailure(int winSockError, const std::string& prefix = "") {
    // The WinSock number doubles as the exception's error value, narrowed to 16 bits.
    throw EHttpException(prefix + WSocketErrorDesc(winSockError) + " (Error #" + std::to_string(winSockError) + ")",
                         static_cast<std::uint16_t>(winSockError));
}

[[noreturn]] void ResolveFailure(int winSockError) {
    throw EHttpException("can't resolve hostname to IP address", static_cast<std::uint16_t>(winSockError));
}

// Owns a descriptor until Release(), so each early continue or throw in Connect closes the socket
// it opened.
class TFd {
public:
    explicit TFd(int fd) : FFd(fd) {}
    ~TFd() {
        if (FFd >= 0)
            ::close(FFd);
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int Get() const { return FFd; }
    int Release() { return std::exchange(FFd, -1); }

private:
    int FFd;
};

std::vector<TSocketAddress> CopyAddresses(const addrinfo* list) {
    std::vector<TSocketAddress> addresses;
    for (const addrinfo* entry = list; entry; entry = entry->ai_next) {
        if (entry->ai_family != AF_INET && entry->ai_family != AF_INET6)
            continue;
        TSocketAddress address;
        // Only IPv4 and IPv6 entries reach the copy, and sockaddr_storage is large enough for
        // both.
        std::memcpy(&address.Address, entry->ai_addr, entry->ai_addrlen);
        address.Length = entry->ai_addrlen;
        addresses.push_back(address);
    }
    return addresses;
}

addrinfo StreamHints(int flags) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = flags;
    return hints;
}

// A resolution on a thread of its own, so that the caller can give up on it at the
// timeout or on Abort. The thread and the caller share the job; whichever lets go
// last frees it, so a resolution finishing late writes into memory that still exists.
struct TResolveJob {
    explicit TResolveJob(std::string host) : Host(std::move(host)), DoneFd(::eventfd(0, EFD_CLOEXEC)) {}
    ~TResolveJob() {
        if (DoneFd >= 0)
            ::close(DoneFd);
    }
    // Finished, GaiError, Errno and Addresses are written by the resolver thread and read by the
    // caller, in both cases under Lock.
    const std::string Host;
    // Never read: once written it stays readable, so the caller's next poll sees it.
    const int DoneFd;
    std::mutex Lock;
    bool Finished = false;
    int GaiError = 0;
    int Errno = 0;
    std::vector<TSocketAddress> Addresses;
};

void RunResolveJob(const std::shared_ptr<TResolveJob>& job) {
    const addrinfo hints = StreamHints(0);
    addrinfo* list = nullptr;
    const int error = ::getaddrinfo(job->Host.c_str(), nullptr, &hints, &list);
    // errno is saved at once because EAI_SYSTEM reports its cause there, and the later calls could
    // change it.
    const int savedErrno = errno;
    {
        std::lock_guard<std::mutex> lock(job->Lock);
        job->GaiError = error;
        job->Errno = savedErrno;
        if (error == 0)
            job->Addresses = CopyAddresses(list);
        job->Finished = true;
    }
    if (list)
        ::freeaddrinfo(list);
    const std::uint64_t one = 1;
    // The caller may have stopped waiting long ago; nobody is left to tell.
    [[maybe_unused]] const ssize_t written = ::write(job->DoneFd, &one, sizeof one);
}

// Taken by value so the copy can be edited: "Foo.INVALID." becomes "foo.invalid" and is refused.
bool IsReservedInvalidName(std::string host) {
    if (!host.empty() && host.back() == '.')
        host.pop_back();
    std::transform(host.begin(), host.end(), host.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
    return host == "invalid" || host.ends_with(".invalid");
}

// At most five digits with no sign. "443" gives 443, while "0", "65536" and "8o" are rejected;
// five digits cannot overflow unsigned.
bool ParsePort(const std::string& text, std::uint16_t& port) {
    if (text.empty() || text.size() > 5)
        return false;
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value == 0 || value > 65535)
        return false;
    port = static_cast<std::uint16_t>(value);
    return true;
}
}  // namespace

// Nonblocking so that ClearWake can drain it without waiting when no Wake came.
THttpTransport::THttpTransport() : FWakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (FWakeFd < 0)
        SocketFailure(WinSockErrorFromErrno(errno));
}

THttpTransport::~THttpTransport() {
    Close();
    ::close(FWakeFd);
}

void THttpTransport::Wake() {
    // WaitFor, Send and Receive all check this atomic flag at the top of their loops.
    FWakeRequested = true;
    const std::uint64_t one = 1;
    // The flag alone already stops the call at its next check; the write only hurries it.
    [[maybe_unused]] const ssize_t written = ::write(FWakeFd, &one, sizeof one);
}

void THttpTransport::ClearWake() {
    // Reading an eventfd resets its counter to zero, so one read clears any number of Wake()
    // calls.
    FWakeRequested = false;
    std::uint64_t count;
    // Nonblocking: nothing to read simply means no Wake() came.
    [[maybe_unused]] const ssize_t read = ::read(FWakeFd, &count, sizeof count);
}

void THttpTransport::StartClock(std::uint32_t timeoutSeconds) {
    FTimeout = std::chrono::seconds(timeoutSeconds);
    Touch();
}

void THttpTransport::Aborted() const {
    throw EHttpException("Connection aborted on request", httperrAborted);
}

void THttpTransport::WaitFor(int fd, short events) {
    for (;;) {
        if (FWakeRequested)
            Aborted();
        // At least once a second, whatever the limit.
        std::chrono::milliseconds wait{1000};
        if (FTimeout.count() > 0) {
            // The limit counts from the last Touch(), that is from the last progress, so a slow
            // but steady transfer does not time out. The added millisecond makes the poll end just
            // past the deadline despite truncation to whole milliseconds.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                FLastActivity + FTimeout - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                throw EHttpException("Request aborted on timeout", httperrCustomTimeOut);
            wait = std::min(wait, left + std::chrono::milliseconds(1));
        }
        pollfd fds[2] = {{fd, events, 0}, {FWakeFd, POLLIN, 0}};
        const int ready = ::poll(fds, 2, static_cast<int>(wait.count()));
        if (ready < 0) {
            // A signal interrupting poll just restarts the loop, recomputing the time left.
            if (errno == EINTR)
                continue;
            SocketFailure(WinSockErrorFromErrno(errno));
        }
        // The wake descriptor is checked before the target, so an abort wins even when data is
        // ready at the same moment.
        if (fds[1].revents != 0 || FWakeRequested)
            Aborted();
        // Any revents counts, including POLLERR or POLLHUP; the caller's next system call then
        // reports the actual error.
        if (fds[0].revents != 0)
            return;
    }
}

std::vector<TSocketAddress> THttpTransport::Resolve(const std::string& hostText) {
    std::string host = hostText;
    // Bracketed IPv6 literals from a URL lose their brackets: "[::1]" becomes "::1".
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    if (host.empty() || IsReservedInvalidName(host))
        ResolveFailure(WinSockErrorFromResolver(EAI_NONAME, 0));

    const addrinfo numericHints = StreamHints(AI_NUMERICHOST);
    addrinfo* list = nullptr;
    // A numeric address is parsed without any lookup and needs no thread.
    if (::getaddrinfo(host.c_str(), nullptr, &numericHints, &list) == 0) {
        std::vector<TSocketAddress> addresses = CopyAddresses(list);
        ::freeaddrinfo(list);
        return addresses;
    }

    // The shared_ptr copied into the thread keeps the job alive after Resolve throws on timeout or
    // Wake.
    auto job = std::make_shared<TResolveJob>(host);
    if (job->DoneFd < 0)
        ResolveFailure(WinSockErrorFromErrno(errno));
    try {
        // std::thread throws system_error when no thread can be started, and that failure is
        // reported as EAGAIN.
        std::thread(RunResolveJob, job).detach();
    } catch (const std::system_error&) {
        ResolveFailure(WinSockErrorFromErrno(EAGAIN));
    }
    for (;;) {
        // Returns once the eventfd is readable, or throws on timeout or Wake, leaving the thread
        // behind. Finished is then read under the lock.
        WaitFor(job->DoneFd, POLLIN);
        std::lock_guard<std::mutex> lock(job->Lock);
        if (!job->Finished)
            continue;
        if (job->GaiError != 0)
            ResolveFailure(WinSockErrorFromResolver(job->GaiError, job->Errno));
        // A successful lookup whose entries were all non-IP is reported as an unknown name.
        if (job->Addresses.empty())
            ResolveFailure(WinSockErrorFromResolver(EAI_NONAME, 0));
        return std::move(job->Addresses);
    }
}

void THttpTransport::Connect(const std::vector<TSocketAddress>& addresses, const std::string& portText) {
    // Any previous connection is dropped first, so a failed Connect leaves the transport closed.
    Close();
    std::uint16_t port = 0;
    if (!ParsePort(portText, port))
        SocketFailure(WinSockErrorFromErrno(EINVAL), "can't connect: ");
    // With an empty address list the loop never runs and this default error is raised.
    int lastError = WinSockErrorFromErrno(EADDRNOTAVAIL);
    // Tracks whether the last failure came straight from socket() or connect(), or only after
    // waiting. Only immediate failures get the "can't connect: " prefix.
    bool lastWasImmediate = true;
    // Each address is a copy, so writing the port leaves the caller's list unchanged.
    for (TSocketAddress address : addresses) {
        const int family = address.Address.ss_family;
        if (family == AF_INET)
            reinterpret_cast<sockaddr_in*>(&address.Address)->sin_port = htons(port);
        else
            reinterpret_cast<sockaddr_in6*>(&address.Address)->sin6_port = htons(port);

        TFd fd(::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        if (fd.Get() < 0) {
            lastError = WinSockErrorFromErrno(errno);
            lastWasImmediate = true;
            continue;
        }
        // A nonblocking connect normally returns EINPROGRESS. Completion shows as writability, and
        // the outcome is read from SO_ERROR.
        if (::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address.Address), address.Length) != 0) {
            if (errno != EINPROGRESS) {
                lastError = WinSockErrorFromErrno(errno);
                lastWasImmediate = true;
                continue;
            }
            WaitFor(fd.Get(), POLLOUT);
            int error = 0;
            socklen_t length = sizeof error;
            if (::getsockopt(fd.Get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0)
                error = errno;
            if (error != 0) {
                lastError = WinSockErrorFromErrno(error);
                lastWasImmediate = false;
                continue;
            }
        }
        // The request goes out in one piece or two (header, then body); neither
        // should wait for an acknowledgement.
        const int one = 1;
        ::setsockopt(fd.Get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // Release hands the descriptor to FSocket so TFd's destructor does not close it; Touch
        // restarts the inactivity clock.
        FSocket = fd.Release();
        Touch();
        return;
    }
    SocketFailure(lastError, lastWasImmediate ? "can't connect: " : "");
}

void THttpTransport::Close() {
    if (FSocket >= 0) {
        ::close(FSocket);
        FSocket = -1;
    }
}

void THttpTransport::Send(const char* data, std::size_t count) {
    while (count > 0) {
        if (FWakeRequested)
            Aborted();
        // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE signal. A
        // partial send advances the pointer, and EINTR simply retries.
        const ssize_t sent = ::send(FSocket, data, count, MSG_NOSIGNAL);
        if (sent > 0) {
            Touch();
            data += sent;
            count -= static_cast<std::size_t>(sent);
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            WaitFor(FSocket, POLLOUT);
        } else if (errno != EINTR) {
            SocketFailure(WinSockErrorFromErrno(errno));
        }
    }
}

std::size_t THttpTransport::Receive(char* buffer, std::size_t size) {
    for (;;) {
        if (FWakeRequested)
            Aborted();
        const ssize_t received = ::recv(FSocket, buffer, size, 0);
        if (received > 0) {
            Touch();
            return static_cast<std::size_t>(received);
        }
        // A recv result of 0 is an orderly close and is passed to the caller as such.
        if (received == 0)
            return 0;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            WaitFor(FSocket, POLLIN);
        else if (errno != EINTR)
            SocketFailure(WinSockErrorFromErrno(errno));
    }
}
