#pragma once
// The login dialog: a borderless, skinned 433 x 364 dialog, centred over its parent
// window, with the user name and password boxes, the remember box and the login,
// register, forgot-password and close controls. Every press of the login button (or
// Enter in the password box) starts one login worker; the first worker that reports
// success closes the dialog with Accepted and sets IsLoggedIn. The close glyph asks
// the application to quit, and the dialog ends without Accepted.
//
// Created once, hidden, at start-up; the main window shows it with exec(). Creation
// raises Exception when one of its skin images is missing from the resources.
#include "login/LoginConfig.h"
#include "platform/Messages.h"
#include "ui/SkinBitmaps.h"

#include <QDialog>
#include <QPixmap>

#include <memory>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QWidget;
class TClickLabel;
class TQtMessageWindow;

class TFormLogin : public QDialog {
public:
    // `configFileName` is where the remembered login is read and written.
    explicit TFormLogin(QWidget* parent = nullptr, std::string configFileName = LoginConfigFileName());
    ~TFormLogin() override;

    // The handle the login workers answer to.
    HWND Handle() const;

    // Checks both boxes, starts a worker and, with the remember box checked, saves the
    // remembered login (an EIniFileException from that save leaves this handler).
    void Img_LoginClick();
    void Img_RegisterClick();
    void Label1Click();
    void Img_CloseButtonClick();
    // A worker's UM_LOGIN_OVER, also after the dialog has closed.
    void UMLoginOver(WPARAM wParam, LPARAM lParam);
    void LoadConfig();
    void SaveConfig();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void IniBG();
    void CreateControls();
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);

    std::string FConfigFileName;
    QPixmap LoginBGBitmap;
    QPixmap LoginBtnBitmap;
    QPixmap RegisterBtnBitmap;
    QPixmap CloseButtonPanelBGBitmap;

    QWidget* pnl_client = nullptr;
    QLineEdit* edt_LoginID = nullptr;
    QLineEdit* edt_LoginPassword = nullptr;
    QCheckBox* cbx_SavePassword = nullptr;
    TClickLabel* Label1 = nullptr;
    QWidget* pnl_Login = nullptr;
    TClickLabel* Img_Login = nullptr;
    QWidget* pnl_Register = nullptr;
    TClickLabel* Img_Register = nullptr;
    QWidget* pnl_top = nullptr;
    TClickLabel* Img_CloseButton = nullptr;

    // Last: destroyed first, so that no worker's answer reaches a dialog being torn down.
    std::unique_ptr<TQtMessageWindow> FMessageWindow;
};
