#include "platform/Messages.h"

#include "platform/Exception.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace {

// One cross-thread send, shared by the waiting sender and the task on the window's thread.
struct TPendingSend {
    enum class TState { Waiting, Running, Done, Abandoned };
    TState State = TState::Waiting;
    LRESULT Result = 0;
    std::condition_variable Changed;
};

struct TWindowEntry {
    IMessageTarget* Target = nullptr;
    std::thread::id Thread;
    bool Alive = true;
    std::unordered_set<std::shared_ptr<TPendingSend>> Pending;
};

struct TRegistry {
    std::mutex Mutex;
    std::unordered_map<HWND, std::shared_ptr<TWindowEntry>> Windows;
    HWND LastHandle = 0;
};

TRegistry& Registry()
{
    static TRegistry registry;
    return registry;
}

// Marks the send finished (also when the handler throws) and wakes its sender.
class TFinishSend {
public:
    TFinishSend(TWindowEntry& entry, std::shared_ptr<TPendingSend> send)
        : FEntry(entry), FSend(std::move(send)) {}
    ~TFinishSend()
    {
        std::lock_guard lock(Registry().Mutex);
        FSend->State = TPendingSend::TState::Done;
        FSend->Result = FResult;
        FEntry.Pending.erase(FSend);
        FSend->Changed.notify_all();
    }
    void SetResult(LRESULT result) { FResult = result; }

private:
    TWindowEntry& FEntry;
    std::shared_ptr<TPendingSend> FSend;
    LRESULT FResult = 0;
};

LRESULT Send(HWND handle, const std::function<bool()>* deliver, UINT msg, WPARAM wParam, LPARAM lParam)
{
    TRegistry& registry = Registry();
    std::unique_lock lock(registry.Mutex);
    auto found = registry.Windows.find(handle);
    if (found == registry.Windows.end())
        return 0;
    std::shared_ptr<TWindowEntry> entry = found->second;

    if (entry->Thread == std::this_thread::get_id()) {
        lock.unlock();
        if (deliver && !(*deliver)())
            return 0;
        return entry->Target->HandleMessage(msg, wParam, lParam);
    }

    auto send = std::make_shared<TPendingSend>();
    entry->Pending.insert(send);
    // `deliver` is used only once the task has started, and from then on the sender
    // waits for it to finish. Posting under the lock keeps the target alive, as
    // unregistering needs the lock too.
    try {
        entry->Target->PostToWindowThread([entry, send, deliver, msg, wParam, lParam] {
            {
                std::lock_guard taskLock(Registry().Mutex);
                if (send->State != TPendingSend::TState::Waiting || !entry->Alive)
                    return;   // the sender has already been answered with 0
                send->State = TPendingSend::TState::Running;
            }
            TFinishSend finish(*entry, send);
            if (deliver && !(*deliver)())
                return;
            finish.SetResult(entry->Target->HandleMessage(msg, wParam, lParam));
        });
    } catch (...) {
        entry->Pending.erase(send);
        throw;
    }
    send->Changed.wait(lock, [&] {
        return send->State == TPendingSend::TState::Done || send->State == TPendingSend::TState::Abandoned;
    });
    return send->State == TPendingSend::TState::Done ? send->Result : 0;
}

} // namespace

HWND RegisterWindow(IMessageTarget* target)
{
    TRegistry& registry = Registry();
    std::lock_guard lock(registry.Mutex);
    if (registry.LastHandle == UINT32_MAX)
        throw Exception("No window handles left");
    const HWND handle = ++registry.LastHandle;
    auto entry = std::make_shared<TWindowEntry>();
    entry->Target = target;
    entry->Thread = std::this_thread::get_id();
    registry.Windows.emplace(handle, std::move(entry));
    return handle;
}

void UnregisterWindow(HWND handle)
{
    TRegistry& registry = Registry();
    std::lock_guard lock(registry.Mutex);
    auto found = registry.Windows.find(handle);
    if (found == registry.Windows.end())
        return;
    TWindowEntry& entry = *found->second;
    entry.Alive = false;
    // A send whose handler is already running keeps waiting for its result; every
    // other one answers 0 now, and its task does nothing if it runs later.
    for (auto it = entry.Pending.begin(); it != entry.Pending.end();) {
        TPendingSend& send = **it;
        if (send.State == TPendingSend::TState::Waiting) {
            send.State = TPendingSend::TState::Abandoned;
            send.Changed.notify_all();
            it = entry.Pending.erase(it);
        } else {
            ++it;
        }
    }
    registry.Windows.erase(found);
}

bool IsWindow(HWND handle)
{
    TRegistry& registry = Registry();
    std::lock_guard lock(registry.Mutex);
    return registry.Windows.count(handle) != 0;
}

LRESULT SendMessage(HWND handle, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return Send(handle, nullptr, msg, wParam, lParam);
}

LRESULT SendMessageIf(HWND handle, const std::function<bool()>& deliver, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return Send(handle, &deliver, msg, wParam, lParam);
}
