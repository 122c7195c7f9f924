#pragma once
// The windows' message box: application-modal, captioned "提示", with the information
// icon and the given buttons (OK, or Yes and No for a question).
#include <QMessageBox>
#include <QString>

#include <functional>

// Answers the button the user chose.
QMessageBox::StandardButton ShowHintBox(QWidget* parent, const QString& text,
                                        QMessageBox::StandardButtons buttons = QMessageBox::Ok);

// How a window shows its message boxes; tests put a function of their own in its place
// to see the texts and to answer the questions.
using THintBoxFunction =
    std::function<QMessageBox::StandardButton(const QString& text, QMessageBox::StandardButtons buttons)>;
