/*
 * Runs a window on its own thread so that tests and tools can receive messages without a screen.
 * The constructor starts Loop, which registers the window and publishes the handle under FMutex.
 * Tasks posted from any thread queue in FQueue, and Loop runs them one at a time outside the lock.
 * Invoke posts a task and blocks until that task has finished. The destructor unregisters the
 * window before it stops and joins the thread.
 */
#include "platform/HeadlessWindow.h"

#include <exception>
#include <iostream>

THeadlessWindow::THeadlessWindow(Handler handler) : FHandler(std::move(handler))
{
    std::unique_lock lock(FMutex);
    FThread = std::thread(&THeadlessWindow::Loop, this);
    // Construction returns only after Loop has stored the handle, which RegisterWindow never
    // returns as 0, so Handle() is valid afterwards.
    FWake.wait(lock, [this] { return FHandle != 0; });
}

THeadlessWindow::~THeadlessWindow()
{
    // Sends that are still waiting are answered 0 now, so no sender is left blocked on this window
    // while the thread shuts down.
    UnregisterWindow(FHandle);
    {
        std::lock_guard lock(FMutex);
        FStopping = true;
    }
    FWake.notify_all();
    FThread.join();
}

void THeadlessWindow::Invoke(const std::function<void()>& task)
{
    // On the window's own thread the task runs inline, because waiting for a queued task that only
    // this thread could run would never finish.
    if (std::this_thread::get_id() == FThread.get_id()) {
        task();
        return;
    }
    std::mutex doneMutex;
    std::condition_variable doneChanged;
    bool done = false;
    std::exception_ptr error;
    // Capturing locals by reference holds only because this call blocks until done is set.
    PostToWindowThread([&] {
        try {
            task();
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard lock(doneMutex);
        done = true;
        doneChanged.notify_all();
    });
    std::unique_lock lock(doneMutex);
    doneChanged.wait(lock, [&] { return done; });
    if (error)
        std::rethrow_exception(error);
}

LRESULT THeadlessWindow::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    return FHandler(msg, wParam, lParam);
}

void THeadlessWindow::PostToWindowThread(std::function<void()> task)
{
    {
        std::lock_guard lock(FMutex);
        FQueue.push_back(std::move(task));
    }
    FWake.notify_all();
}

void THeadlessWindow::Loop()
{
    // Registered outside FMutex: sends lock the registry first and this queue second.
    const HWND handle = RegisterWindow(this);
    {
        std::lock_guard lock(FMutex);
        FHandle = handle;
    }
    FWake.notify_all();
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(FMutex);
            // Drains the queue before stopping, so nobody waiting in Invoke is left behind.
            FWake.wait(lock, [this] { return FStopping || !FQueue.empty(); });
            // The queue is empty here only when FStopping is set, so the thread ends only after
            // every queued task has run.
            if (FQueue.empty())
                return;
            task = std::move(FQueue.front());
            FQueue.pop_front();
        }
        try {
            task();
        } catch (const std::exception& e) {
            // The headless counterpart of the application's error display.
            std::cerr << "Error in a window's message handler: " << e.what() << std::endl;
        } catch (...) {
            std::cerr << "Error in a window's message handler" << std::endl;
        }
    }
}
