#pragma once
// The headless window through which the command-line tool receives the workers'
// messages, with a way to wait until a handler says the run is over.
#include "platform/HeadlessWindow.h"

#include <condition_variable>
#include <functional>
#include <mutex>

class TCliWindow {
public:
    // `handler` runs on the window's thread; it calls Finish() when the run is over.
    explicit TCliWindow(std::function<void(UINT msg, WPARAM wParam, LPARAM lParam)> handler);

    HWND Handle() const { return FWindow.Handle(); }
    void Invoke(const std::function<void()>& task) { FWindow.Invoke(task); }
    void Finish();
    // Waits for Finish(), then re-arms for the next run.
    void WaitForFinish();

private:
    std::function<void(UINT, WPARAM, LPARAM)> FHandler;
    std::mutex FMutex;
    std::condition_variable FFinished;
    bool FDone = false;
    THeadlessWindow FWindow;   // last: its thread starts once the rest is ready
};

// Prints one JSON value as a line of UTF-8 on standard output and flushes it.
void PrintJsonLine(const std::string& json);
