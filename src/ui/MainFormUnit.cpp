#include "ui/MainFormUnit.h"

#include "common/FunLib.h"
#include "platform/Files.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Tallowfen"));

    auto* body = new QWidget(this);
    auto* layout = new QVBoxLayout(body);

    FSearchEdit = new QLineEdit(body);
    FSearchEdit->setObjectName(QStringLiteral("SearchEdit"));
    layout->addWidget(FSearchEdit);
    layout->addStretch();

    // Without a version block in the executable the label keeps its prefix alone.
    FCaptionVer = new QLabel(body);
    FCaptionVer->setObjectName(QStringLiteral("lbl_CaptionVer"));
    FCaptionVer->setText(QStringLiteral("当前版本：") +
                         QString::fromStdU16String(GetFileVersionText(GetExePath())));
    layout->addWidget(FCaptionVer);

    setCentralWidget(body);
    resize(950, 650);
}
