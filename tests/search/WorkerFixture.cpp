/*
 * Gives the worker tests a headless window that records every message the search workers send and
 * lets a test block until a run's ending message arrives. For page and detail messages, the
 * records the message points at are copied out when the message arrives. The other helpers build
 * the scripted site's HTTP replies and pages, and read back what its server received.
 */
#include "WorkerFixture.h"

#include "platform/System.h"
#include "platform/TextCodec.h"

TRecordingWindow::TRecordingWindow()
    : FWindow([this](UINT msg, WPARAM code, LPARAM value) -> LRESULT {
          TReceivedMessage message{msg, code, value, {}, {}, {}, std::chrono::steady_clock::now()};
          // Value is read as message data only in the two branches below. For other messages, such
          // as code 2's progress maximum, it is a plain number.
          const auto* data = reinterpret_cast<const TThreadMessageData*>(value);
          if (msg == UM_THREAD_OVER && code == ThreadOverPage) {
              // The page's records are taken as they stand at arrival, so later changes to that
              // list do not show in the recording.
              message.Records = data->ResultObjects->Snapshot();
          } else if (msg == UM_GET_SINGLE_DETAIL && (code == 1 || code == 2)) {
              message.Records = {data->ResultObject};
              message.Status = data->ResultData;
              // The link is converted now, so Ed2k holds the record's link at reply time even if
              // the record changes later.
              message.Ed2k = Utf16ToUtf8(data->ResultObject->eMuleAddr);
          }
          // OnMessage runs before the mutex is taken, so it may call Messages or Codes without
          // blocking on this same lock.
          if (OnMessage) OnMessage(message);
          // A page run ends with code 1, 3 or 4. A detail run ends with any code but 2.
          const bool ends = (msg == UM_THREAD_OVER && (code == 1 || code == 3 || code == 4)) ||
                            (msg == UM_GET_SINGLE_DETAIL && code != 2);
          std::lock_guard<std::mutex> lock(FMutex);
          FMessages.push_back(std::move(message));
          // The flag only rises here. A later message that does not end a run leaves it set until
          // WaitForEnd consumes it.
          FEnded = FEnded || ends;
          FChanged.notify_all();
          return 1;
      }) {}

bool TRecordingWindow::WaitForEnd() {
    std::unique_lock<std::mutex> lock(FMutex);
    const bool ended = FChanged.wait_for(lock, std::chrono::seconds(20), [this] { return FEnded; });
    // Cleared whether or not the wait succeeded, so the next WaitForEnd needs a fresh ending
    // message. An end that arrived before the call satisfies the predicate at once.
    FEnded = false;
    return ended;
}

std::vector<TReceivedMessage> TRecordingWindow::Messages() {
    std::lock_guard<std::mutex> lock(FMutex);
    return FMessages;
}

std::vector<WPARAM> TRecordingWindow::Codes() {
    std::vector<WPARAM> codes;
    // Reads through Messages, so all codes come from one copy taken under the lock.
    for (const TReceivedMessage& message : Messages()) codes.push_back(message.Code);
    return codes;
}

std::string HttpOk(const std::string& body) {
    // Content-Length counts the bytes of the UTF-8 body, not its characters.
    return "HTTP/1.0 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string CountPageBody(const std::string& countText) {
    return "<html><head><title>s</title></head><body><table><tr>"
           "<td align=\"right\" nowrap style=\"padding-right:10px\">找到" +
           countText + "个资源，用时0.01秒</td></tr></table></body></html>";
}

std::string ListPageBody(int page, int cells) {
    // The navigation table comes first, so the styled result table is the second table on the
    // page.
    std::string body =
        "<html><body><!-- navigation --><table><tr><td><a href=\"/\">home</a></td></tr></table>"
        "<table style=\"width:700px;word-break:break-all;word-wrap:break-word\" border=\"0\" "
        "cellpadding=\"0\" cellspacing=\"0\">";
    for (int i = 1; i <= cells; ++i) {
        // For page 2 with 3 cells, the links run from /d/2-1.html to /d/2-3.html and the sizes
        // read 1, 2 and 3 MB.
        const std::string id = std::to_string(page) + "-" + std::to_string(i);
        body += "<tr><td><a href=\"/d/" + id + ".html\">title " + id + "</a><br>文件大小：" +
                std::to_string(i) + " MB</td></tr>";
    }
    return body + "</table></body></html>";
}

std::vector<std::string> RequestLines(const std::vector<std::string>& received) {
    std::vector<std::string> lines;
    // With no CRLF, find gives npos and the whole request is kept.
    for (const std::string& request : received) lines.push_back(request.substr(0, request.find("\r\n")));
    return lines;
}

bool WaitForPagingToEnd() {
    // Polls once a millisecond for up to 20000 rounds, at least about 20 seconds. The result is
    // the flag's state after the loop.
    for (int i = 0; i < 20000 && PagingBusy.load(); ++i) SleepMs(1);
    return !PagingBusy.load();
}
