#pragma once
// Window messages between threads. A window lives on one thread and registers a
// handle; SendMessage from any thread runs the window's handler on the window's
// thread and waits for its result. A handle that is not (or no longer) registered
// answers 0 at once, so a sender never hangs on a closed window.
#include <cstdint>
#include <functional>

using HWND = std::uint32_t;
using UINT = std::uint32_t;
using WPARAM = std::uintptr_t;   // wide enough for an address, as on Windows
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

constexpr UINT WM_USER = 1024;

// What a window supplies when it registers.
class IMessageTarget {
public:
    virtual ~IMessageTarget() = default;
    // Runs on the window's thread.
    virtual LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) = 0;
    // Queues a task to run on the window's thread; may be called from any thread.
    // It is called while the registry is locked, so it must only queue the task and
    // must not call any function of this header.
    virtual void PostToWindowThread(std::function<void()> task) = 0;
};

// Registers a window that lives on the calling thread; returns its handle (never 0).
HWND RegisterWindow(IMessageTarget* target);
// Unregisters a window (from its own thread). Sends waiting for it return 0.
void UnregisterWindow(HWND handle);
bool IsWindow(HWND handle);

LRESULT SendMessage(HWND handle, UINT msg, WPARAM wParam, LPARAM lParam);
// As SendMessage, but on the window's thread `deliver` is asked first; when it
// answers false the handler is not called and the result is 0. The check and the
// handler run in one step of the window's thread, so nothing can come between them.
LRESULT SendMessageIf(HWND handle, const std::function<bool()>& deliver,
                      UINT msg, WPARAM wParam, LPARAM lParam);
