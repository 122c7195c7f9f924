#include "platform/Thread.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>

namespace {

// Counts destructor calls and signals when one happened, so a test can wait for a
// self-freeing thread without polling.
struct TDestroyLog {
    std::mutex Mutex;
    std::condition_variable Changed;
    int Destroyed = 0;
    int Executed = 0;

    void WaitForDestroyed(int count)
    {
        std::unique_lock lock(Mutex);
        Changed.wait(lock, [&] { return Destroyed >= count; });
    }
};

class TCountingThread : public TThread {
public:
    TCountingThread(TDestroyLog& log, bool fail = false) : FLog(log), FFail(fail) {}
    ~TCountingThread() override
    {
        std::lock_guard lock(FLog.Mutex);
        ++FLog.Destroyed;
        FLog.Changed.notify_all();
    }

protected:
    void Execute() override
    {
        {
            std::lock_guard lock(FLog.Mutex);
            ++FLog.Executed;
        }
        if (FFail)
            throw std::runtime_error("worker failed");
    }

private:
    TDestroyLog& FLog;
    bool FFail;
};

TEST(ThreadTest, CreatedSuspendedAndRunsOnceAfterResume)
{
    TDestroyLog log;
    {
        TCountingThread thread(log);
        EXPECT_FALSE(thread.Finished());
        EXPECT_EQ(log.Executed, 0);   // nothing runs before Resume
        thread.Resume();
        thread.Resume();   // a second call does nothing
        thread.WaitFor();
        EXPECT_TRUE(thread.Finished());
        thread.WaitFor();   // waiting again returns at once
    }
    EXPECT_EQ(log.Executed, 1);
    EXPECT_EQ(log.Destroyed, 1);
}

TEST(ThreadTest, NeverResumedThreadIsDestroyedWithoutRunning)
{
    TDestroyLog log;
    { TCountingThread thread(log); }
    EXPECT_EQ(log.Executed, 0);
    EXPECT_EQ(log.Destroyed, 1);
}

TEST(ThreadTest, FreeOnTerminateThreadsDeleteThemselves)
{
    TDestroyLog log;
    constexpr int count = 8;
    for (int i = 0; i < count; ++i) {
        auto* thread = new TCountingThread(log, i % 2 == 1);   // half of them fail
        thread->FreeOnTerminate = true;
        thread->Resume();
    }
    log.WaitForDestroyed(count);
    std::lock_guard lock(log.Mutex);
    EXPECT_EQ(log.Executed, count);
    EXPECT_EQ(log.Destroyed, count);
}

TEST(ThreadTest, EscapingExceptionDoesNotEndTheProcess)
{
    TDestroyLog log;
    TCountingThread thread(log, true);
    thread.Resume();
    thread.WaitFor();
    EXPECT_TRUE(thread.Finished());
    EXPECT_EQ(log.Executed, 1);
}

} // namespace
