/*
 * An invalid timer means Run has never happened, so the first Due is true; each Run restarts the
 * timer after, not before, processing events.
 */
#include "ui/EventPump.h"

#include <QCoreApplication>

TEventPump::TEventPump(std::chrono::milliseconds interval) : FInterval(interval) {}

bool TEventPump::Due() const {
    return !FSinceLastRun.isValid() || FSinceLastRun.elapsed() >= FInterval.count();
}

void TEventPump::Run() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    FSinceLastRun.start();
}

bool TEventPump::LetPendingRun() {
    if (!Due()) return false;
    Run();
    return true;
}
