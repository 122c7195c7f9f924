/*
 * Runs a modal box on the stack and casts exec's result, the clicked standard button, back to its
 * enum.
 */
#include "ui/HintBox.h"

QMessageBox::StandardButton ShowHintBox(QWidget* parent, const QString& text,
                                        QMessageBox::StandardButtons buttons) {
    QMessageBox box(QMessageBox::Information, QStringLiteral("提示"), text, buttons, parent);
    box.setWindowModality(Qt::ApplicationModal);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}
