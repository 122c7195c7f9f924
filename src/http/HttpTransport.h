#pragma once
// The connection under THttpCli: a name resolution that can be abandoned, one TCP
// connection, and waits that end at the inactivity limit or when Wake() is called.
// Failures raise EHttpException with the WinSock number and description.
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct TSocketAddress {
    sockaddr_storage Address{};
    socklen_t Length = 0;
};

class THttpTransport {
public:
    THttpTransport();
    ~THttpTransport();
    THttpTransport(const THttpTransport&) = delete;
    THttpTransport& operator=(const THttpTransport&) = delete;

    // From any thread: the current wait, or the next one, fails with "Connection
    // aborted on request" until ClearWake().
    void Wake();
    void ClearWake();
    // The inactivity clock of a call starts now; 0 seconds means no limit.
    void StartClock(std::uint32_t timeoutSeconds);

    // Names under the reserved ".invalid" domain are refused without asking anyone.
    std::vector<TSocketAddress> Resolve(const std::string& host);
    // Tries the addresses in order; `port` must be a decimal number from 1 to 65535.
    void Connect(const std::vector<TSocketAddress>& addresses, const std::string& port);
    bool IsOpen() const { return FSocket >= 0; }
    void Close();

    void Send(const char* data, std::size_t count);
    // Waits for bytes; 0 when the server has closed the connection.
    std::size_t Receive(char* buffer, std::size_t size);

private:
    void Touch() { FLastActivity = std::chrono::steady_clock::now(); }
    void WaitFor(int fd, short events);
    [[noreturn]] void Aborted() const;

    int FSocket = -1;
    int FWakeFd = -1;
    std::atomic<bool> FWakeRequested{false};
    std::chrono::milliseconds FTimeout{0};
    std::chrono::steady_clock::time_point FLastActivity;
};
