/*
 * Catches whatever escapes an event's delivery and passes its text to ShowException, which prefers
 * the display set by SetErrorDisplay over a critical message box.
 */
#include "ui/Application.h"

#include <QMessageBox>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        ShowException(QString::fromUtf8(error.what()));
    } catch (...) {
        ShowException(QStringLiteral("An unknown error occurred."));
    }
    // The event counts as handled: whatever was meant to follow it has failed.
    return true;
}

void TApplication::ShowException(const QString& text) {
    if (FErrorDisplay) {
        FErrorDisplay(text);
        return;
    }
    QMessageBox::critical(activeWindow(), applicationDisplayName(), text);
}

void TApplication::EndProcess(int exitCode) {
    std::cout.flush();
    std::cerr.flush();
    // fflush(nullptr) flushes every C output stream; quick_exit below would otherwise leave their
    // buffers unwritten.
    std::fflush(nullptr);
    std::quick_exit(exitCode);
}
