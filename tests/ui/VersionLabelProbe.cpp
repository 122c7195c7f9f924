// Built without an embedded version: prints the main window's version label.
#include "ui/Application.h"
#include "ui/MainFormUnit.h"

#include <QLabel>

#include <iostream>

int main(int argc, char** argv) {
    TApplication application(argc, argv);
    TMainForm form;
    const QLabel* label = form.findChild<QLabel*>(QStringLiteral("lbl_CaptionVer"));
    if (label == nullptr) return 2;
    std::cout << label->text().toStdString() << "\n";
    return 0;
}
