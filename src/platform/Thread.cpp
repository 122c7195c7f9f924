#include "platform/Thread.h"

#include <cstdio>
#include <cstdlib>

TThread::TThread() = default;

namespace {
[[noreturn]] void MisusedThread(const char* what)
{
    std::fprintf(stderr, "TThread: %s; its Execute() would go on using freed memory. Delete a thread "
                         "without FreeOnTerminate only after WaitFor().\n", what);
    std::abort();
}
} // namespace

TThread::~TThread()
{
    if (!FThread.joinable())
        return;   // never started, already waited for, or freeing itself
    if (FThread.get_id() == std::this_thread::get_id())
        MisusedThread("a thread without FreeOnTerminate was deleted from its own Execute()");
    if (!FFinished.load())
        MisusedThread("a running thread was deleted");
    FThread.join();
}

void TThread::Resume()
{
    if (FStarted.exchange(true))
        return;
    // Read before the thread starts: a self-freeing thread may be gone before
    // std::thread's constructor has even returned here.
    const bool freeOnTerminate = FreeOnTerminate;
    std::thread thread(&TThread::Run, this, freeOnTerminate);
    if (freeOnTerminate)
        thread.detach();
    else
        FThread = std::move(thread);
}

void TThread::WaitFor()
{
    if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id())
        FThread.join();
}

void TThread::Run(bool freeOnTerminate)
{
    try {
        Execute();
    } catch (...) {
        // A Delphi thread keeps an escaping exception in FatalException, which nobody
        // here reads; dropping it keeps the process alive just the same.
    }
    FFinished.store(true);
    if (freeOnTerminate)
        delete this;
}
