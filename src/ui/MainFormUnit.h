#pragma once
// The main window: for now the search box and the version label only.
#include <QMainWindow>

class QLabel;
class QLineEdit;

class TMainForm : public QMainWindow {
    Q_OBJECT

public:
    explicit TMainForm(QWidget* parent = nullptr);

    QLineEdit* SearchEdit() const { return FSearchEdit; }
    QLabel* CaptionVerLabel() const { return FCaptionVer; }

private:
    QLineEdit* FSearchEdit = nullptr;
    QLabel* FCaptionVer = nullptr;
};
