/*
 * Tests the message layer. SendMessage and SendMessageIf deliver to a target registered under a
 * handle, and THeadlessWindow runs its handler on a thread of its own. Invoke runs a task on that
 * thread and waits for it. A send from another thread blocks until the window thread has run the
 * handler, then returns the handler's result. A send from the window's own thread calls the
 * handler in place, and a send to 0 or to a closed handle answers 0. TManualWindow implements
 * IMessageTarget directly, so a test can hold the posted tasks and run them only after
 * UnregisterWindow. TGate and condition variables stop threads at known points instead of
 * sleeping.
 */
#include "platform/HeadlessWindow.h"
#include "platform/Messages.h"
#include "platform/Thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// WM_USER + 1 lies in the range of message numbers left for the program's own use.
constexpr UINT UM_TEST = WM_USER + 1;

// A one-shot latch the tests use to hold a window's thread at a known point.
class TGate {
public:
    // Sets the flag under the mutex and wakes every waiter; the gate never closes again.
    void Open()
    {
        std::lock_guard lock(FMutex);
        FOpen = true;
        FChanged.notify_all();
    }
    void Wait()
    {
        std::unique_lock lock(FMutex);
        // The predicate makes Wait return at once if Open already ran, and it ignores spurious
        // wakeups.
        FChanged.wait(lock, [&] { return FOpen; });
    }

private:
    std::mutex FMutex;
    std::condition_variable FChanged;
    bool FOpen = false;
};

TEST(MessagesTest, SendRunsTheHandlerOnTheWindowThreadAndReturnsItsResult)
{
    std::thread::id handlerThread;
    THeadlessWindow window([&](UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        handlerThread = std::this_thread::get_id();
        // Encodes both parameters: wParam 7 and lParam 42 give 7 * 1000 + 42 = 7042.
        return msg == UM_TEST ? static_cast<LRESULT>(wParam) * 1000 + lParam : -1;
    });
    ASSERT_NE(window.Handle(), 0u);
    EXPECT_TRUE(IsWindow(window.Handle()));
    EXPECT_EQ(SendMessage(window.Handle(), UM_TEST, 7, 42), 7042);
    std::thread::id windowThread;
    // Invoke runs on the window thread, so this records that thread's id to compare with the
    // handler's.
    window.Invoke([&] { windowThread = std::this_thread::get_id(); });
    EXPECT_EQ(handlerThread, windowThread);
    EXPECT_NE(handlerThread, std::this_thread::get_id());
}

TEST(MessagesTest, HandlesAreNeverZeroAndNeverReused)
{
    HWND first;
    {
        THeadlessWindow window([](UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
        first = window.Handle();
    }
    // Once the window is destroyed, its handle no longer counts as a window.
    EXPECT_FALSE(IsWindow(first));
    THeadlessWindow second([](UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    EXPECT_NE(second.Handle(), 0u);
    // The new handle differs from the freed one, so a stale handle cannot reach a later window.
    EXPECT_NE(second.Handle(), first);
}

TEST(MessagesTest, UnknownOrClosedHandleAnswersZeroAtOnce)
{
    EXPECT_EQ(SendMessage(0, UM_TEST, 1, 1), 0);
    HWND closed;
    {
        THeadlessWindow window([](UINT, WPARAM, LPARAM) -> LRESULT { return 5; });
        closed = window.Handle();
        EXPECT_EQ(SendMessage(closed, UM_TEST, 0, 0), 5);
    }
    EXPECT_EQ(SendMessage(closed, UM_TEST, 0, 0), 0);
    // The predicate is never asked for a closed handle; the answer is 0 at once.
    EXPECT_EQ(SendMessageIf(closed, [] { return true; }, UM_TEST, 0, 0), 0);
}

TEST(MessagesTest, SendFromTheWindowThreadCallsTheHandlerDirectly)
{
    THeadlessWindow window([](UINT, WPARAM wParam, LPARAM) -> LRESULT { return static_cast<LRESULT>(wParam) + 1; });
    LRESULT nested = 0;
    // Waiting for its own queue would never end; the handler must run in place.
    window.Invoke([&] { nested = SendMessage(window.Handle(), UM_TEST, 41, 0); });
    // The handler ran in place with wParam 41 and returned 41 + 1.
    EXPECT_EQ(nested, 42);
}

TEST(MessagesTest, EightSendersAtOnceEachGetTheirOwnResult)
{
    THeadlessWindow window([](UINT, WPARAM wParam, LPARAM lParam) -> LRESULT {
        // Each sender puts its index in wParam and its loop count in lParam: sender 3, send 7
        // expects 307. A result handed to the wrong sender would not match.
        return static_cast<LRESULT>(wParam) * 100 + lParam;
    });
    constexpr int senders = 8;
    constexpr int sendsEach = 50;
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < senders; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < sendsEach; ++i) {
                if (SendMessage(window.Handle(), UM_TEST, static_cast<WPARAM>(t), i) != t * 100 + i)
                    ++wrong;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

// A window on a thread of the test's own, whose queue the test drives by hand, so a
// send can be left waiting while the window unregisters.
class TManualWindow : public IMessageTarget {
public:
    LRESULT HandleMessage(UINT, WPARAM wParam, LPARAM) override
    {
        // Counts calls, so the test can prove that late tasks never reach the handler.
        ++Handled;
        return static_cast<LRESULT>(wParam);
    }
    // Only queues the task; nothing runs until the test takes the tasks and calls them.
    void PostToWindowThread(std::function<void()> task) override
    {
        std::lock_guard lock(Mutex);
        Tasks.push_back(std::move(task));
        Posted.notify_all();
    }
    void WaitForTasks(std::size_t count)
    {
        std::unique_lock lock(Mutex);
        // Blocks until at least count tasks are queued, which shows that both senders have posted
        // and are now waiting.
        Posted.wait(lock, [&] { return Tasks.size() >= count; });
    }
    std::vector<std::function<void()>> TakeTasks()
    {
        std::lock_guard lock(Mutex);
        // Empties the queue under the lock and hands its tasks back.
        return std::exchange(Tasks, {});
    }

    std::atomic<int> Handled{0};
    std::mutex Mutex;
    std::condition_variable Posted;
    std::vector<std::function<void()>> Tasks;
};

TEST(MessagesTest, UnregisteringReleasesWaitingSendsAndTheirLateTasksDoNothing)
{
    TManualWindow window;
    const HWND handle = RegisterWindow(&window);
    // Each send runs on its own thread, because it blocks until the window answers or goes away.
    auto plain = std::async(std::launch::async, [&] { return SendMessage(handle, UM_TEST, 9, 0); });
    std::atomic<int> asked{0};
    auto checked = std::async(std::launch::async, [&] {
        return SendMessageIf(handle, [&] { ++asked; return true; }, UM_TEST, 8, 0);
    });
    window.WaitForTasks(2);   // both senders are now blocked on tasks nobody has run

    // Unregistering must wake both blocked senders with 0, without running their tasks.
    UnregisterWindow(handle);
    EXPECT_EQ(plain.get(), 0);
    EXPECT_EQ(checked.get(), 0);
    EXPECT_FALSE(IsWindow(handle));

    for (auto& task : window.TakeTasks())
        task();   // the window's thread gets to them late
    // Neither the handler nor the SendMessageIf predicate runs once the handle is unregistered.
    EXPECT_EQ(window.Handled.load(), 0);
    EXPECT_EQ(asked.load(), 0);
}

TEST(MessagesTest, SendMessageIfAsksOnTheWindowThreadRightBeforeTheHandler)
{
    std::atomic<bool> allowed{false};
    int handled = 0;
    THeadlessWindow window([&](UINT, WPARAM, LPARAM) -> LRESULT { return ++handled; });
    std::thread::id windowThread;
    window.Invoke([&] { windowThread = std::this_thread::get_id(); });

    std::thread::id askedOn;
    // Records the thread it is asked on and answers with the current value of allowed.
    auto deliver = [&] {
        askedOn = std::this_thread::get_id();
        return allowed.load();
    };
    // Refused by the predicate: the send answers 0 and the handler is not called, and the question
    // was asked on the window thread.
    EXPECT_EQ(SendMessageIf(window.Handle(), deliver, UM_TEST, 0, 0), 0);
    EXPECT_EQ(handled, 0);
    EXPECT_EQ(askedOn, windowThread);
    allowed = true;
    // Now allowed: the handler runs and its result, 1, comes back.
    EXPECT_EQ(SendMessageIf(window.Handle(), deliver, UM_TEST, 0, 0), 1);
    EXPECT_EQ(handled, 1);
}

TEST(MessagesTest, HandlerThatClosesItsWindowStillAnswersItsSender)
{
    // Held in a unique_ptr so that the test, not the handler, destroys the window. The handle is
    // captured by reference, because it is only set after construction and before any message is
    // sent.
    std::unique_ptr<THeadlessWindow> window;
    TGate closed;
    HWND handle = 0;
    // The window's destructor must not run on its own thread, so the handler only
    // unregisters (as a closing window does) and the test destroys it afterwards.
    window = std::make_unique<THeadlessWindow>([&](UINT, WPARAM, LPARAM) -> LRESULT {
        UnregisterWindow(handle);
        closed.Open();
        return 77;
    });
    handle = window->Handle();
    // The handler unregisters its own window, yet its result 77 still reaches the waiting sender.
    EXPECT_EQ(SendMessage(handle, UM_TEST, 0, 0), 77);
    // Waits until the handler has finished unregistering before checking the handle.
    closed.Wait();
    EXPECT_FALSE(IsWindow(handle));
    EXPECT_EQ(SendMessage(handle, UM_TEST, 0, 0), 0);
    window.reset();
}

TEST(MessagesTest, HandlerExceptionAnswersZeroAndTheWindowLivesOn)
{
    THeadlessWindow window([](UINT msg, WPARAM, LPARAM) -> LRESULT {
        if (msg == UM_TEST)
            throw std::runtime_error("handler failed");
        return 3;
    });
    // The handler's exception is reported on stderr, which is captured here so its text can be
    // checked.
    testing::internal::CaptureStderr();
    // The throwing handler makes the send answer 0, and the next message is handled as usual.
    EXPECT_EQ(SendMessage(window.Handle(), UM_TEST, 0, 0), 0);
    EXPECT_EQ(SendMessage(window.Handle(), UM_TEST + 1, 0, 0), 3);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("handler failed"), std::string::npos);
}

TEST(MessagesTest, InvokeWaitsForTheTaskAndPassesItsException)
{
    THeadlessWindow window([](UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    int value = 0;
    window.Invoke([&] { value = 5; });
    EXPECT_EQ(value, 5);
    // An exception thrown by the task is thrown again in the caller of Invoke.
    EXPECT_THROW(window.Invoke([] { throw std::runtime_error("task failed"); }), std::runtime_error);
}

// The workers' pattern: a suspended self-freeing thread reports by a blocking send and
// goes away; the window sees every report on its own thread.
class TReportingWorker : public TThread {
public:
    // With FreeOnTerminate set, the object is not deleted by the test, which only calls Resume.
    TReportingWorker(HWND window, WPARAM code) : FWindow(window), FCode(code) { FreeOnTerminate = true; }

protected:
    // The send blocks until the window thread has handled the report, then Execute returns.
    void Execute() override { SendMessage(FWindow, UM_TEST, FCode, 0); }

private:
    HWND FWindow;
    WPARAM FCode;
};

TEST(MessagesTest, SelfFreeingWorkersReportToTheWindow)
{
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<WPARAM> codes;
    // Runs on the window thread; it appends under the mutex and wakes the test, which waits for
    // four codes.
    THeadlessWindow window([&](UINT, WPARAM wParam, LPARAM) -> LRESULT {
        std::lock_guard lock(mutex);
        codes.push_back(wParam);
        changed.notify_all();
        return 0;
    });
    for (WPARAM code = 1; code <= 4; ++code)
        (new TReportingWorker(window.Handle(), code))->Resume();
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return codes.size() == 4; });
    // The workers finish in any order, so the codes are sorted before they are compared.
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ(codes, (std::vector<WPARAM>{1, 2, 3, 4}));
}

} // namespace
