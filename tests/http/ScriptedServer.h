#pragma once
// A test server on 127.0.0.1 (ephemeral port) that plays one script per accepted
// connection, in the order the scripts were added: read a request, send raw bytes,
// stall, close or reset. Every byte each connection received is recorded. A
// connection without a script is closed at once.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class TScriptedServer {
public:
    class TScript {
    public:
        // Reads one request: the header up to its empty line, then as many body bytes
        // as its Content-Length says. The script ends if the client closes first.
        TScript& ExpectRequest();
        TScript& Send(std::string bytes);
        // Sends nothing more; reads (and records) until the client closes or the server stops.
        TScript& Stall();
        TScript& Close();   // also what happens after the last step
        TScript& Reset();   // closes with a TCP reset instead of an orderly close

        // ExpectRequest, then Send(response), then Close: the usual answer.
        static TScript Reply(std::string response);

    private:
        friend class TScriptedServer;
        enum class TKind { Expect, Send, Stall, Close, Reset };
        struct TStep {
            TKind Kind;
            std::string Bytes;
        };
        std::vector<TStep> FSteps;
    };

    TScriptedServer();
    ~TScriptedServer();
    TScriptedServer(const TScriptedServer&) = delete;
    TScriptedServer& operator=(const TScriptedServer&) = delete;

    void AddConnection(TScript script);
    std::uint16_t Port() const { return FPort; }
    // "http://127.0.0.1:<port>" followed by `path`.
    std::string Url(std::string_view path = "/") const;

    // The bytes each connection has received so far, in the order of acceptance.
    std::vector<std::string> Received() const;
    std::size_t Accepted() const;
    // Waits until `count` requests (ExpectRequest steps) have been read in all; false
    // after 20 seconds without them.
    bool WaitForRequests(std::size_t count);
    // Ends every connection and joins the threads; the recorded bytes stay readable.
    void Stop();

private:
    void AcceptLoop();
    void Serve(int fd, std::size_t index, TScript script);
    bool WaitReady(int fd, short events) const;
    bool ReadSome(int fd, std::size_t index, std::string& pending);
    bool SendAll(int fd, const std::string& bytes) const;

    int FListenFd = -1;
    int FStopFd = -1;
    std::uint16_t FPort = 0;
    mutable std::mutex FLock;
    std::condition_variable FRequestRead;
    std::vector<TScript> FScripts;
    std::size_t FNextScript = 0;
    std::vector<std::string> FReceived;
    std::size_t FRequests = 0;
    std::vector<std::thread> FConnections;
    std::thread FAcceptThread;
    bool FStopped = false;
};
