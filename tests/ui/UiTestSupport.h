#pragma once
// What the window suites share: one application object per process (the offscreen
// platform), and lookups of a window's controls by their form names.
#include "ui/Application.h"

#include <QEvent>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

// Created on first use and kept until the process ends.
TApplication& TestApplication();

// Runs the application's loop until something ends it and returns its exit code; a
// watchdog ends it with 99 after ten seconds.
int RunLoop();

// The control of that name under `window`; fails the test when there is none.
template <class T = QWidget>
T* Control(const QWidget& window, const char* name) {
    T* control = window.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(control, nullptr) << name;
    return control;
}

// Runs `action` once the watched widget has been shown (from the event loop, so a
// modal dialog's own loop is running by then).
class TOnShow : public QObject {
public:
    TOnShow(QWidget* watched, std::function<void()> action) : FAction(std::move(action)) {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show) QTimer::singleShot(0, this, FAction);
        return false;
    }

private:
    std::function<void()> FAction;
};
