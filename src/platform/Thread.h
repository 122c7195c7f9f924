#pragma once
// A thread object created suspended: the creator sets its properties, then calls
// Resume(); the thread runs Execute() once.
//
// Who owns it:
// - With FreeOnTerminate (the workers' setting) the thread owns itself: it deletes the
//   object when Execute() returns, nothing joins it, and nobody else may delete it.
// - Without it the creator owns the object and deletes it, but only once Execute() is
//   over: after WaitFor(), or after Finished() said so. The subclass's members are
//   gone before this base class could wait, so deleting a thread that still runs, or
//   deleting it from its own Execute(), would let Execute() use freed memory; either
//   ends the program at once with a message on standard error instead.
#include <atomic>
#include <thread>

class TThread {
public:
    TThread();                       // always created suspended
    virtual ~TThread();
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    void Resume();                   // starts the thread; a second call does nothing
    // Waits for Execute() to return; only for threads without FreeOnTerminate.
    void WaitFor();
    bool Finished() const { return FFinished.load(); }

    bool FreeOnTerminate = false;

protected:
    virtual void Execute() = 0;

private:
    void Run(bool freeOnTerminate);
    std::thread FThread;
    std::atomic<bool> FStarted{false};
    std::atomic<bool> FFinished{false};
};
