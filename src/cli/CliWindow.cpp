#include "cli/CliWindow.h"

#include <iostream>

TCliWindow::TCliWindow(std::function<void(UINT, WPARAM, LPARAM)> handler)
    : FHandler(std::move(handler)), FWindow([this](UINT msg, WPARAM wParam, LPARAM lParam) {
          FHandler(msg, wParam, lParam);
          return LRESULT{1};
      }) {}

void TCliWindow::Finish() {
    std::lock_guard<std::mutex> lock(FMutex);
    FDone = true;
    FFinished.notify_all();
}

void TCliWindow::WaitForFinish() {
    std::unique_lock<std::mutex> lock(FMutex);
    FFinished.wait(lock, [this] { return FDone; });
    FDone = false;
}

void PrintJsonLine(const std::string& json) { std::cout << json << std::endl; }
