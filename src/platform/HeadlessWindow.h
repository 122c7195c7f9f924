#pragma once
// A window without a screen: a thread with its own message queue and a registered
// handle. The workers' tests and the command-line tool receive messages through it.
#include "platform/Messages.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class THeadlessWindow : public IMessageTarget {
public:
    using Handler = std::function<LRESULT(UINT msg, WPARAM wParam, LPARAM lParam)>;

    explicit THeadlessWindow(Handler handler);
    ~THeadlessWindow() override;     // unregisters, then stops the thread

    HWND Handle() const { return FHandle; }
    // Runs `task` on the window's thread and waits for it to finish.
    void Invoke(const std::function<void()>& task);

    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void PostToWindowThread(std::function<void()> task) override;

private:
    void Loop();
    Handler FHandler;
    HWND FHandle = 0;
    std::mutex FMutex;
    std::condition_variable FWake;
    std::deque<std::function<void()>> FQueue;
    bool FStopping = false;
    std::thread FThread;
};
