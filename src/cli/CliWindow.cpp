/*
 * Copies each message sent to the headless window into a TCliMessage and queues it under the
 * mutex. NextMessage blocks on the condition variable until one is queued, then hands messages out
 * oldest first.
 */
#include "cli/CliWindow.h"

#include "search/ConstsDefs.h"

#include <iostream>

TCliWindow::TCliWindow()
    : FWindow([this](UINT msg, WPARAM wParam, LPARAM lParam) { return Receive(msg, wParam, lParam); }) {}

LRESULT TCliWindow::Receive(UINT msg, WPARAM wParam, LPARAM lParam) {
    TCliMessage message{msg, wParam, lParam, {}, {}, {}};
    const auto* data = reinterpret_cast<const TThreadMessageData*>(lParam);
    // Only a finished page and the two detail replies read through lParam; every other message
    // keeps just its three numbers.
    if (msg == UM_THREAD_OVER && wParam == ThreadOverPage) {
        message.Records = data->ResultObjects->Snapshot();
    } else if (msg == UM_GET_SINGLE_DETAIL &&
               (wParam == DetailSingleReply || wParam == DetailBatchReply)) {
        message.Records = {data->ResultObject};
        message.Status = data->ResultData;
        message.Ed2k = data->ResultObject->eMuleAddr;
    }
    std::lock_guard<std::mutex> lock(FMutex);
    FQueue.push_back(std::move(message));
    FArrived.notify_one();
    return 1;
}

TCliMessage TCliWindow::NextMessage() {
    std::unique_lock<std::mutex> lock(FMutex);
    // The predicate covers spurious wakeups and a message queued before the wait began.
    FArrived.wait(lock, [this] { return !FQueue.empty(); });
    TCliMessage message = std::move(FQueue.front());
    FQueue.pop_front();
    return message;
}

void PrintJsonLine(const std::string& json) { std::cout << json << '\n' << std::flush; }
