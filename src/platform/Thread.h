#pragma once
// A thread object created suspended: the creator sets its properties, then calls
// Resume(); the thread runs Execute() once. With FreeOnTerminate (the workers'
// setting) the object deletes itself when Execute() returns and nothing joins it.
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
