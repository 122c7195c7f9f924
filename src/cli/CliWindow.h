#pragma once
// The headless window through which the command-line tool receives the workers'
// messages. Its handler only copies what a message carries into a queue and returns,
// so a worker waits no longer than a window would; the tool's main thread takes the
// messages from the queue and prints them while the worker goes on.
#include "platform/HeadlessWindow.h"
#include "search/UnitTypeDefs.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// What one worker message carried, copied on the window's thread.
struct TCliMessage {
    UINT Msg = 0;
    WPARAM Code = 0;
    LPARAM Value = 0;                     // the second parameter when it is a number
    std::vector<TSearchObjRef> Records;   // a page's records, or the record of a detail reply
    std::string Status;                   // a detail reply's status
    std::u16string Ed2k;                  // the record's link when the reply was sent
};

class TCliWindow {
public:
    TCliWindow();

    HWND Handle() const { return FWindow.Handle(); }
    void Invoke(const std::function<void()>& task) { FWindow.Invoke(task); }
    // Waits for the next message, in the order they were received.
    TCliMessage NextMessage();

private:
    LRESULT Receive(UINT msg, WPARAM wParam, LPARAM lParam);

    std::mutex FMutex;
    std::condition_variable FArrived;
    std::deque<TCliMessage> FQueue;
    THeadlessWindow FWindow;   // last: its thread starts once the queue exists
};

// Prints one JSON value as a line of UTF-8 on standard output and flushes it.
void PrintJsonLine(const std::string& json);
