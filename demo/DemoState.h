#pragma once
// What the running services share and what tests steer: latency, overload, the
// redirect keyword, the update files, the accounts, and what the services received.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

// What the services keep of the login attempts and of the statistics records each:
// the latest, at most this many and this many bytes of text (the newest always).
inline constexpr std::size_t DemoMaxKeptRecords = 10000;
inline constexpr std::size_t DemoMaxKeptBytes = 16 << 20;

// The demo server's own package password; the client carries the same one.
inline constexpr const char* DemoDefaultPackagePassword = "kotbarrelcrate19990713";

struct TDemoLoginAttempt {
    std::string UserName;   // decoded: the bytes the client typed (UTF-8 here)
    std::string Password;
    bool Accepted = false;
    std::string Body;       // the request body as it arrived
};

struct TDemoStatisticsRecord {
    std::string AppName;    // decoded
    std::string TongjiType; // decoded
    std::string Body;       // the request body as it arrived
};

// The update files as served: a missing one answers 404.
struct TDemoUpdateFiles {
    std::optional<std::string> VersionText;
    std::shared_ptr<const std::string> Package;
};

class TDemoState {
public:
    TDemoState();

    // Latency added to every request of the four services (the control paths excepted),
    // between 0 and 60 seconds.
    void SetLatency(std::chrono::milliseconds latency);
    std::chrono::milliseconds Latency() const;
    // Sleeps for the latency; returns at once when Shutdown() is called meanwhile.
    void WaitLatency();
    void Shutdown();

    // The keyword whose search answers with the site's redirect; empty: none.
    void SetRedirectKeyword(std::string keyword);
    std::string RedirectKeyword() const;

    // Detail pages that answer with the overload page: the listed items always, and
    // of all other detail requests the given share (0 to 1), spread evenly.
    void SetOverload(std::set<int> items, double rate);
    std::set<int> OverloadItems() const;
    double OverloadRate() const;
    // Decides for one detail request (counts it towards the rate).
    bool NextDetailOverloaded(int id);

    void SetUpdateFiles(TDemoUpdateFiles files);
    TDemoUpdateFiles UpdateFiles() const;

    // Accounts the login accepts: user name -> password, both UTF-8.
    void AddAccount(const std::string& userName, const std::string& password);
    std::map<std::string, std::string> Accounts() const;
    bool CheckAccount(const std::string& userName, const std::string& password) const;

    void AddLoginAttempt(TDemoLoginAttempt attempt);
    std::vector<TDemoLoginAttempt> LoginAttempts() const;
    void AddStatisticsRecord(TDemoStatisticsRecord record);
    std::vector<TDemoStatisticsRecord> StatisticsRecords() const;
    // Forgets what the services received (the settings stay).
    void ClearReceived();

private:
    mutable std::mutex FLock;
    std::condition_variable FWake;
    bool FShutdown = false;
    std::chrono::milliseconds FLatency{0};
    std::string FRedirectKeyword;
    std::set<int> FOverloadItems;
    double FOverloadRate = 0.0;
    std::uint64_t FDetailRequests = 0;
    TDemoUpdateFiles FUpdateFiles;
    std::map<std::string, std::string> FAccounts;
    std::vector<TDemoLoginAttempt> FLoginAttempts;
    std::size_t FLoginBytes = 0;
    std::vector<TDemoStatisticsRecord> FStatisticsRecords;
    std::size_t FStatisticsBytes = 0;
};
