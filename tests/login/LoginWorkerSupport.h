#pragma once
// A headless login dialog that records the workers' UM_LOGIN_OVER answers, and a
// worker run that waits for its thread to end.
#include "login/UnitLoginCheckThread.h"
#include "platform/HeadlessWindow.h"
#include "search/ConstsDefs.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct TLoginAnswer {
    WPARAM WParam = 0;
    LPARAM LParam = 0;
};

class TLoginAnswerWindow {
public:
    TLoginAnswerWindow()
        : FWindow([this](UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
              if (msg != UM_LOGIN_OVER) return 0;
              if (OnAnswer) OnAnswer();
              std::lock_guard<std::mutex> lock(FMutex);
              FAnswers.push_back({wParam, lParam});
              FChanged.notify_all();
              return 0;
          }) {}

    HWND Handle() const { return FWindow.Handle(); }
    // Runs on the window's thread while the worker waits in its send.
    std::function<void()> OnAnswer;

    // Waits until `count` answers have arrived; false after 20 seconds.
    bool WaitForAnswers(std::size_t count) {
        std::unique_lock<std::mutex> lock(FMutex);
        return FChanged.wait_for(lock, std::chrono::seconds(20), [&] { return FAnswers.size() >= count; });
    }
    std::vector<TLoginAnswer> Answers() {
        std::lock_guard<std::mutex> lock(FMutex);
        return FAnswers;
    }

private:
    std::mutex FMutex;
    std::condition_variable FChanged;
    std::vector<TLoginAnswer> FAnswers;
    THeadlessWindow FWindow;   // last: its thread starts once the rest exists
};

// Runs one worker to its end and returns the lParam of its single answer, or nothing
// when it sent none or more than one.
inline std::optional<LPARAM> RunLoginWorker(TLoginAnswerWindow& window, const std::u16string& name,
                                            const std::u16string& password) {
    const std::size_t before = window.Answers().size();
    TLoginCheckThread worker;
    worker.FreeOnTerminate = false;
    worker.SetMainHandle(window.Handle());
    worker.SetLoginName(name);
    worker.SetLoginPassword(password);
    worker.Resume();
    worker.WaitFor();
    const std::vector<TLoginAnswer> answers = window.Answers();
    if (answers.size() != before + 1 || answers.back().WParam != 0) return std::nullopt;
    return answers.back().LParam;
}
