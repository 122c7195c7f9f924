#include "platform/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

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

// A thread that holds on in Execute until released, touching only what outlives it.
class TBlockedThread : public TThread {
public:
    explicit TBlockedThread(std::atomic<bool>& release, bool deleteItself = false)
        : FRelease(release), FDeleteItself(deleteItself) {}
    void WaitUntilRunning() const
    {
        while (!FRunning)
            std::this_thread::yield();
    }

protected:
    void Execute() override
    {
        FRunning = true;
        while (!FRelease)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (FDeleteItself)
            delete this;
    }

private:
    std::atomic<bool>& FRelease;
    bool FDeleteItself;
    std::atomic<bool> FRunning{false};
};

// Deleting a running thread that does not free itself would let Execute use the
// members the subclass's destructor has already freed: the program ends loudly instead.
TEST(ThreadDeathTest, DeletingARunningThreadEndsTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            std::atomic<bool> release{false};
            auto* thread = new TBlockedThread(release);
            thread->Resume();
            thread->WaitUntilRunning();
            delete thread;
        },
        "TThread: a running thread was deleted");
    EXPECT_DEATH(
        {
            std::atomic<bool> release{false};
            auto* thread = new TBlockedThread(release, true);
            thread->Resume();
            release = true;
            std::this_thread::sleep_for(std::chrono::seconds(5));
        },
        "TThread: a thread without FreeOnTerminate was deleted from its own Execute");
}

// Once Execute is over, deleting without WaitFor is as safe as after it.
TEST(ThreadTest, FinishedThreadMayBeDeletedWithoutWaiting)
{
    std::atomic<bool> release{true};
    auto* thread = new TBlockedThread(release);
    thread->Resume();
    while (!thread->Finished())
        std::this_thread::yield();
    delete thread;
}

} // namespace
