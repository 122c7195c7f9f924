#pragma once
// A headless main window that records what the search workers send it, and the
// pages of a small scripted site.
#include "settings/UnitGlobalVars.h"
#include "platform/HeadlessWindow.h"
#include "search/ConstsDefs.h"
#include "search/UnitTypeDefs.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

struct TReceivedMessage {
    UINT Msg = 0;
    WPARAM Code = 0;
    LPARAM Value = 0;                       // the progress maximum of code 2
    std::vector<TSearchObjRef> Records;     // a page's records, or the record of a reply
    std::string Status;                     // a detail reply's status
    std::string Ed2k;                       // the record's link when the reply arrived
    std::chrono::steady_clock::time_point At;
};

class TRecordingWindow {
public:
    TRecordingWindow();
    HWND Handle() const { return FWindow.Handle(); }
    void Invoke(const std::function<void()>& task) { FWindow.Invoke(task); }
    // Waits until a message that ends a run has arrived (codes 1, 3, 4 of a page
    // worker; 1, 3, 4 of a detail worker); false after 20 seconds.
    bool WaitForEnd();
    std::vector<TReceivedMessage> Messages();
    std::vector<WPARAM> Codes();
    // Called on the window's thread for every message, before it is recorded.
    std::function<void(const TReceivedMessage&)> OnMessage;

private:
    std::mutex FMutex;
    std::condition_variable FChanged;
    std::vector<TReceivedMessage> FMessages;
    bool FEnded = false;
    THeadlessWindow FWindow;
};

// "HTTP/1.0 200 OK" with the body.
std::string HttpOk(const std::string& body);
// A count page with the count cell reading "找到<countText>个资源，用时0.01秒".
std::string CountPageBody(const std::string& countText);
// A list page with one result table of `cells` cells: cell i links to "/d/<page>-<i>.html"
// and reads "文件大小：<i> MB".
std::string ListPageBody(int page, int cells);
// The request line of each request a scripted server received ("GET /s.php?... HTTP/1.0").
std::vector<std::string> RequestLines(const std::vector<std::string>& received);
// Waits until no further-pages worker runs any more (PagingBusy cleared).
bool WaitForPagingToEnd();
