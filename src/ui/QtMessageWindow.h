#pragma once
// The window handle that a Qt window gives its workers. A worker's SendMessage to
// Handle() runs the handler on the thread that created this object (the GUI thread),
// in that thread's event loop, while the worker waits for the handler's result; a
// send from the GUI thread itself calls the handler at once.
//
// Usage: make it a member of the window, created on the GUI thread with the window's
// message handler, and give workers Handle():
//
//     FMessages(std::make_unique<TQtMessageWindow>(
//         [this](UINT msg, WPARAM wParam, LPARAM lParam) { return WindowProc(msg, wParam, lParam); }));
//     worker->SetMainHandle(FMessages->Handle());
//
// Messages arrive whenever the GUI thread runs its events: in the main loop, in a
// modal dialog's loop or in a message box opened by a handler (as on Windows, a
// handler may be entered again from such a nested loop).
//
// Destruction (on the GUI thread) unregisters the handle first: every send still
// waiting, and every later send to that handle, returns 0 at once, so a worker in
// flight never hangs or touches the destroyed window. Destroy it before the members
// the handler uses.
//
// An exception that the handler raises leaves through Qt's event dispatch
// (QApplication::notify), where the application's general error display receives it;
// the waiting worker gets 0.
#include "platform/Messages.h"

#include <QObject>

#include <functional>

class TQtMessageWindow final : public QObject, public IMessageTarget {
public:
    using THandler = std::function<LRESULT(UINT msg, WPARAM wParam, LPARAM lParam)>;

    explicit TQtMessageWindow(THandler handler, QObject* parent = nullptr);
    ~TQtMessageWindow() override;
    TQtMessageWindow(const TQtMessageWindow&) = delete;
    TQtMessageWindow& operator=(const TQtMessageWindow&) = delete;

    // Never 0; stays valid until destruction.
    HWND Handle() const { return FHandle; }

    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void PostToWindowThread(std::function<void()> task) override;

protected:
    bool event(QEvent* event) override;

private:
    THandler FHandler;
    HWND FHandle = 0;
};
