/*
 * Holds the demo's shared settings and the records it receives. Every member function locks the
 * one mutex, so the server threads can use the state at the same time. Getters return copies taken
 * under the lock. WaitLatency sleeps on a condition variable that Shutdown wakes, so stopping cuts
 * waits short. Login attempts and statistics records are trimmed after each addition to a bounded
 * count and byte total.
 */
#include "DemoState.h"

#include <algorithm>
#include <cmath>

namespace {

std::size_t BytesOf(const TDemoLoginAttempt& attempt)
{
    return attempt.UserName.size() + attempt.Password.size() + attempt.Body.size();
}

std::size_t BytesOf(const TDemoStatisticsRecord& record)
{
    return record.AppName.size() + record.TongjiType.size() + record.Body.size();
}

// A long-running demo keeps only the latest of what it received, by count and by
// bytes; the newest always stays. `bytes` is the total of what `records` holds.
template <typename T> void KeepLatest(std::vector<T>& records, std::size_t& bytes)
{
    std::size_t drop = 0;
    // Drops the oldest records from the front until both limits hold, but never the last one. If a
    // single record exceeds the byte limit on its own, it stays and the byte total remains above
    // the limit.
    while (records.size() - drop > 1 &&
           (records.size() - drop > DemoMaxKeptRecords || bytes > DemoMaxKeptBytes))
        bytes -= BytesOf(records[drop++]);
    // Removes all dropped records with one erase rather than one per record.
    records.erase(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(drop));
}

} // namespace

TDemoState::TDemoState() = default;

void TDemoState::SetLatency(std::chrono::milliseconds latency)
{
    std::lock_guard lock(FLock);
    // A minute at most: enough for any test, and no overflow in the timed wait.
    FLatency = std::clamp(latency, std::chrono::milliseconds(0), std::chrono::milliseconds(60000));
}

std::chrono::milliseconds TDemoState::Latency() const
{
    std::lock_guard lock(FLock);
    return FLatency;
}

void TDemoState::WaitLatency()
{
    std::unique_lock lock(FLock);
    if (FLatency.count() <= 0) return;
    // The predicate makes a wait that starts after Shutdown return at once, and ends a running
    // wait early when Shutdown notifies.
    FWake.wait_for(lock, FLatency, [this] { return FShutdown; });
}

void TDemoState::Shutdown()
{
    {
        std::lock_guard lock(FLock);
        FShutdown = true;
    }
    FWake.notify_all();
}

void TDemoState::SetRedirectKeyword(std::string keyword)
{
    std::lock_guard lock(FLock);
    FRedirectKeyword = std::move(keyword);
}

std::string TDemoState::RedirectKeyword() const
{
    std::lock_guard lock(FLock);
    return FRedirectKeyword;
}

void TDemoState::SetOverload(std::set<int> items, double rate)
{
    std::lock_guard lock(FLock);
    FOverloadItems = std::move(items);
    // NaN or infinite rates turn the rate-based overload off; other rates are clamped into 0..1.
    // Resetting the request counter restarts the spread pattern.
    FOverloadRate = std::isfinite(rate) ? std::clamp(rate, 0.0, 1.0) : 0.0;
    FDetailRequests = 0;
}

std::set<int> TDemoState::OverloadItems() const
{
    std::lock_guard lock(FLock);
    return FOverloadItems;
}

double TDemoState::OverloadRate() const
{
    std::lock_guard lock(FLock);
    return FOverloadRate;
}

bool TDemoState::NextDetailOverloaded(int id)
{
    std::lock_guard lock(FLock);
    // Listed items are always overloaded and do not advance the counter.
    if (FOverloadItems.count(id)) return true;
    // The n-th request is overloaded when ceil(n * rate) steps up: exactly the share
    // asked for, evenly spread, starting with the first request, the same at every run.
    const std::uint64_t n = ++FDetailRequests;
    // With rate 0.5, n = 1 gives ceil 1 > 0 (overloaded), n = 2 gives 1 > 1 (not), and n = 3 gives
    // 2 > 1 (overloaded). Rate 0 never overloads; rate 1 always does.
    return std::ceil(static_cast<double>(n) * FOverloadRate) > std::ceil(static_cast<double>(n - 1) * FOverloadRate);
}

void TDemoState::SetUpdateFiles(TDemoUpdateFiles files)
{
    std::lock_guard lock(FLock);
    FUpdateFiles = std::move(files);
}

TDemoUpdateFiles TDemoState::UpdateFiles() const
{
    std::lock_guard lock(FLock);
    return FUpdateFiles;
}

void TDemoState::AddAccount(const std::string& userName, const std::string& password)
{
    std::lock_guard lock(FLock);
    // A repeated name replaces its password.
    FAccounts[userName] = password;
}

std::map<std::string, std::string> TDemoState::Accounts() const
{
    std::lock_guard lock(FLock);
    return FAccounts;
}

bool TDemoState::CheckAccount(const std::string& userName, const std::string& password) const
{
    std::lock_guard lock(FLock);
    const auto found = FAccounts.find(userName);
    // Unknown names fail the same way as wrong passwords.
    return found != FAccounts.end() && found->second == password;
}

void TDemoState::AddLoginAttempt(TDemoLoginAttempt attempt)
{
    std::lock_guard lock(FLock);
    // Bytes are counted before the move, because the moved-from attempt may no longer hold them.
    FLoginBytes += BytesOf(attempt);
    FLoginAttempts.push_back(std::move(attempt));
    KeepLatest(FLoginAttempts, FLoginBytes);
}

std::vector<TDemoLoginAttempt> TDemoState::LoginAttempts() const
{
    std::lock_guard lock(FLock);
    return FLoginAttempts;
}

void TDemoState::AddStatisticsRecord(TDemoStatisticsRecord record)
{
    std::lock_guard lock(FLock);
    FStatisticsBytes += BytesOf(record);
    FStatisticsRecords.push_back(std::move(record));
    KeepLatest(FStatisticsRecords, FStatisticsBytes);
}

std::vector<TDemoStatisticsRecord> TDemoState::StatisticsRecords() const
{
    std::lock_guard lock(FLock);
    return FStatisticsRecords;
}

void TDemoState::ClearReceived()
{
    std::lock_guard lock(FLock);
    FLoginAttempts.clear();
    FStatisticsRecords.clear();
    // The byte totals reset along with the lists, so the totals KeepLatest relies on keep matching
    // what is held.
    FLoginBytes = 0;
    FStatisticsBytes = 0;
}
