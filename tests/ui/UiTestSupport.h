#pragma once
// What the window suites share: one application object per process (the offscreen
// platform), and lookups of a window's controls by their form names.
#include "ui/Application.h"

#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

// Created on first use and kept until the process ends.
TApplication& TestApplication();

// The control of that name under `window`; fails the test when there is none.
template <class T = QWidget>
T* Control(const QWidget& window, const char* name) {
    T* control = window.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(control, nullptr) << name;
    return control;
}
