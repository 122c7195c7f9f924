#include "ui/QtMessageWindow.h"

#include <QCoreApplication>
#include <QEvent>

namespace {
// A task of a worker's send, carried to the GUI thread as a posted event.
class TSendEvent final : public QEvent {
public:
    explicit TSendEvent(std::function<void()> task) : QEvent(Type()), Task(std::move(task)) {}
    static QEvent::Type Type() {
        static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }
    std::function<void()> Task;
};
}  // namespace

TQtMessageWindow::TQtMessageWindow(THandler handler, QObject* parent)
    : QObject(parent), FHandler(std::move(handler)) {
    TSendEvent::Type();   // registered here, not under the registry's lock in PostToWindowThread
    FHandle = RegisterWindow(this);
}

TQtMessageWindow::~TQtMessageWindow() {
    // Before QObject drops the events still queued: their senders are answered 0 here.
    UnregisterWindow(FHandle);
}

LRESULT TQtMessageWindow::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    return FHandler(msg, wParam, lParam);
}

void TQtMessageWindow::PostToWindowThread(std::function<void()> task) {
    // Runs under the registry's lock, which also keeps this object alive meanwhile.
    QCoreApplication::postEvent(this, new TSendEvent(std::move(task)));
}

bool TQtMessageWindow::event(QEvent* event) {
    if (event->type() != TSendEvent::Type()) return QObject::event(event);
    static_cast<TSendEvent*>(event)->Task();
    return true;
}
