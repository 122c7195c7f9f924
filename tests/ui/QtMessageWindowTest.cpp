// The Qt window handle of the workers: sends from other threads run on the GUI thread
// while their senders wait, and a destroyed window answers everyone with 0.
#include "QtTestApplication.h"
#include "ui/QtMessageWindow.h"

#include "platform/Exception.h"

#include <QEventLoop>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace {
// A message number from the range Windows leaves to applications; the first test folds it into the
// handler's answer to show that the handler receives it.
constexpr UINT TestMessage = WM_USER + 50;

// Runs the GUI thread's events until every future is ready; false after 10 seconds.
template <class T>
bool PumpUntilReady(std::vector<std::future<T>>& futures) {
    // qWaitFor keeps processing the GUI thread's events between polls, and that is what lets a
    // worker's send be handled; blocking on a future here instead would leave the send queued and
    // its sender waiting.
    return QTest::qWaitFor(
        [&] {
            for (auto& future : futures)
                if (future.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return false;
            return true;
        },
        10000);
}
}  // namespace

TEST(QtMessageWindow, AWorkersSendRunsOnTheGuiThreadWhileTheWorkerWaits) {
    std::atomic<bool> senderReturned{false};
    bool ranOnGuiThread = false;
    bool senderWasWaiting = false;
    TQtMessageWindow window([&](UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        ranOnGuiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        // senderReturned is atomic because the worker writes it and this handler reads it on the
        // GUI thread; false here means SendMessage had not returned yet.
        senderWasWaiting = !senderReturned.load();
        // With wParam 2 and lParam 3 the answer is TestMessage + 5, the value the worker is
        // expected to get back.
        return static_cast<LRESULT>(msg + wParam) + lParam;
    });
    EXPECT_NE(window.Handle(), 0u);
    EXPECT_TRUE(IsWindow(window.Handle()));
    std::vector<std::future<LRESULT>> answers;
    answers.push_back(std::async(std::launch::async, [&] {
        const LRESULT result = SendMessage(window.Handle(), TestMessage, 2, 3);
        // Set only after SendMessage returns, so it is still false while the handler runs if the
        // sender really waits.
        senderReturned = true;
        return result;
    }));
    ASSERT_TRUE(PumpUntilReady(answers));
    EXPECT_EQ(answers[0].get(), static_cast<LRESULT>(TestMessage + 5));
    EXPECT_TRUE(ranOnGuiThread);
    EXPECT_TRUE(senderWasWaiting);
}

TEST(QtMessageWindow, ASendFromTheGuiThreadCallsTheHandlerAtOnce) {
    int calls = 0;
    TQtMessageWindow window([&](UINT, WPARAM, LPARAM lParam) -> LRESULT {
        ++calls;
        return lParam;
    });
    // On the GUI thread the handler runs inside SendMessage itself, so exactly one call is counted
    // without any event processing.
    EXPECT_EQ(SendMessage(window.Handle(), TestMessage, 0, 42), 42);
    EXPECT_EQ(calls, 1);
}

TEST(QtMessageWindow, ManySendersAreAllAnsweredInTheirOwnOrder) {
    std::vector<std::vector<LPARAM>> seen(8);
    TQtMessageWindow window([&](UINT, WPARAM sender, LPARAM lParam) -> LRESULT {
        // The handler runs only on the GUI thread, so each sender's vector, chosen by wParam, is
        // filled without a lock.
        seen[sender].push_back(lParam);
        return lParam * 2;
    });
    std::vector<std::future<bool>> senders;
    for (WPARAM sender = 0; sender < seen.size(); ++sender)
        senders.push_back(std::async(std::launch::async, [&, sender] {
            bool allRight = true;
            // After the first wrong answer, && skips the remaining sends, and that also shows up
            // as a short list in seen.
            for (LPARAM i = 0; i < 50; ++i) allRight = allRight && SendMessage(window.Handle(), TestMessage, sender, i) == i * 2;
            return allRight;
        }));
    ASSERT_TRUE(PumpUntilReady(senders));
    for (std::size_t sender = 0; sender < seen.size(); ++sender) {
        EXPECT_TRUE(senders[sender].get());
        ASSERT_EQ(seen[sender].size(), 50u);
        // Only each sender's own order is checked; how the eight senders interleave is left free.
        for (LPARAM i = 0; i < 50; ++i) EXPECT_EQ(seen[sender][i], i);
    }
}

TEST(QtMessageWindow, MessagesArriveInANestedLoopToo) {
    QEventLoop modal;
    TQtMessageWindow window([&](UINT, WPARAM, LPARAM) -> LRESULT {
        modal.quit();
        return 7;
    });
    std::future<LRESULT> answer;
    // A zero timer fires only once modal.exec() is running, so the send has to be delivered inside
    // the nested loop.
    QTimer::singleShot(0, [&] {
        answer = std::async(std::launch::async, [&] { return SendMessage(window.Handle(), TestMessage, 0, 0); });
    });
    QTimer::singleShot(10000, &modal, [&] { modal.exit(1); });
    // The handler quits with 0, and the timer exits with 1 after 10 seconds, so a lost message
    // fails the test instead of hanging it.
    EXPECT_EQ(modal.exec(), 0);
    EXPECT_EQ(answer.get(), 7);
}

TEST(QtMessageWindow, ADestroyedWindowAnswersEveryWaitingSenderWithZero) {
    std::atomic<int> handled{0};
    auto window = std::make_unique<TQtMessageWindow>([&](UINT, WPARAM, LPARAM) -> LRESULT {
        ++handled;
        return 1;
    });
    const HWND handle = window->Handle();
    std::atomic<int> started{0};
    std::vector<std::future<LRESULT>> senders;
    for (int i = 0; i < 4; ++i)
        senders.push_back(std::async(std::launch::async, [&] {
            ++started;
            return SendMessage(handle, TestMessage, 0, 0);
        }));
    // The GUI thread runs no events meanwhile, so the sends stay queued.
    while (started.load() < 4) std::this_thread::yield();
    // The extra 50 ms gives the four threads time to get from the counter into SendMessage before
    // the window is destroyed.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    window.reset();
    for (auto& sender : senders) {
        ASSERT_EQ(sender.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_EQ(sender.get(), 0);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(handled.load(), 0);
    EXPECT_FALSE(IsWindow(handle));
    // A later send to the stale handle from another thread also returns 0 rather than blocking.
    EXPECT_EQ(std::async(std::launch::async, [&] { return SendMessage(handle, TestMessage, 0, 0); }).get(), 0);
}

TEST(QtMessageWindow, AHandlerErrorReachesTheApplicationAndTheSenderGetsZero) {
    TQtTestApplication::Instance().TakeErrors();
    TQtMessageWindow window([](UINT, WPARAM, LPARAM) -> LRESULT { throw Exception("handler failed"); });
    std::vector<std::future<LRESULT>> answers;
    answers.push_back(std::async(std::launch::async, [&] { return SendMessage(window.Handle(), TestMessage, 0, 0); }));
    ASSERT_TRUE(PumpUntilReady(answers));
    EXPECT_EQ(answers[0].get(), 0);
    EXPECT_EQ(TQtTestApplication::Instance().TakeErrors(), std::vector<std::string>{"handler failed"});
}
