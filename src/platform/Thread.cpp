#include "platform/Thread.h"

TThread::TThread() = default;

TThread::~TThread()
{
    if (FThread.joinable()) {
        if (FThread.get_id() == std::this_thread::get_id())
            FThread.detach();   // destroyed from its own Execute: nothing left to wait for
        else
            FThread.join();
    }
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
