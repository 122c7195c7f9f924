#include "login/LoginUnit.h"

#include "login/UnitLoginCheckThread.h"
#include "platform/System.h"
#include "platform/TextCodec.h"
#include "search/ConstsDefs.h"
#include "settings/UnitGlobalVars.h"
#include "ui/QtMessageWindow.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include <functional>

// An image or text that acts on a click of the left button, released inside it.
class TClickLabel final : public QLabel {
public:
    using QLabel::QLabel;
    std::function<void()> OnClick;

protected:
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        event->accept();
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && OnClick) OnClick();
    }
};

namespace {
const QString HintCaption = QStringLiteral("提示");
const QString EmptyNameHint = QStringLiteral("用户名不能为空！");
const QString EmptyPasswordHint = QStringLiteral("用户密码不能为空！");
// Each "\n\r" is a line feed followed by a carriage return, as the message has always read.
const QString LoginFailedHint = QStringLiteral(
    "登录失败！请检查以下原因：\n\r1.请检查您用户或密码是否正确！\n\r2.请检查您的本地网络是否连接正常！");

void ShowHint(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Information, HintCaption, text, QMessageBox::Ok, parent);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

void FocusIfPossible(QWidget* control) {
    if (control->isVisible() && control->isEnabled()) control->setFocus(Qt::OtherFocusReason);
}

QFont EditFont() {
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(25);
    return font;
}
}  // namespace

TFormLogin::TFormLogin(QWidget* parent, std::string configFileName)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), FConfigFileName(std::move(configFileName)) {
    setWindowTitle(QStringLiteral("登录"));
    setFixedSize(433, 364);
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    CreateControls();
    IniBG();
    LoadConfig();
    FMessageWindow = std::make_unique<TQtMessageWindow>(
        [this](UINT msg, WPARAM wParam, LPARAM lParam) { return WindowProc(msg, wParam, lParam); });
}

TFormLogin::~TFormLogin() = default;

HWND TFormLogin::Handle() const { return FMessageWindow->Handle(); }

void TFormLogin::CreateControls() {
    pnl_client = new QWidget(this);
    pnl_client->setObjectName(QStringLiteral("pnl_client"));
    pnl_client->setGeometry(0, 0, 433, 364);

    // Text on the blue body reads in white, like the labels the background carries.
    QPalette onBody = palette();
    onBody.setColor(QPalette::WindowText, Qt::white);

    edt_LoginID = new QLineEdit(pnl_client);
    edt_LoginID->setObjectName(QStringLiteral("edt_LoginID"));
    edt_LoginID->setGeometry(106, 125, 265, 35);
    edt_LoginID->setFont(EditFont());

    edt_LoginPassword = new QLineEdit(pnl_client);
    edt_LoginPassword->setObjectName(QStringLiteral("edt_LoginPassword"));
    edt_LoginPassword->setGeometry(106, 181, 265, 35);
    edt_LoginPassword->setFont(EditFont());
    edt_LoginPassword->setEchoMode(QLineEdit::Password);
    edt_LoginPassword->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));   // "*"
    edt_LoginPassword->installEventFilter(this);

    cbx_SavePassword = new QCheckBox(QStringLiteral("记住密码"), pnl_client);
    cbx_SavePassword->setObjectName(QStringLiteral("cbx_SavePassword"));
    cbx_SavePassword->setGeometry(106, 232, 75, 17);
    cbx_SavePassword->setPalette(onBody);

    Label1 = new TClickLabel(QStringLiteral("忘记密码？"), pnl_client);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(256, 233, 60, 13);
    Label1->setCursor(Qt::PointingHandCursor);
    Label1->setPalette(onBody);
    Label1->OnClick = [this] { Label1Click(); };

    pnl_Login = new QWidget(pnl_client);
    pnl_Login->setObjectName(QStringLiteral("pnl_Login"));
    pnl_Login->setGeometry(104, 269, 100, 38);
    Img_Login = new TClickLabel(pnl_Login);
    Img_Login->setObjectName(QStringLiteral("Img_Login"));
    Img_Login->setGeometry(0, 0, 100, 38);
    Img_Login->setCursor(Qt::PointingHandCursor);
    Img_Login->OnClick = [this] { Img_LoginClick(); };

    pnl_Register = new QWidget(pnl_client);
    pnl_Register->setObjectName(QStringLiteral("pnl_Register"));
    pnl_Register->setGeometry(248, 270, 100, 38);
    Img_Register = new TClickLabel(pnl_Register);
    Img_Register->setObjectName(QStringLiteral("Img_Register"));
    Img_Register->setGeometry(0, 0, 100, 38);
    Img_Register->setCursor(Qt::PointingHandCursor);
    Img_Register->OnClick = [this] { Img_RegisterClick(); };

    pnl_top = new QWidget(pnl_client);
    pnl_top->setObjectName(QStringLiteral("pnl_top"));
    pnl_top->setGeometry(0, 0, 433, 25);
    // The strip's image sits at 409, 5 of the dialog, so 409, 5 of the strip at its top-left corner.
    Img_CloseButton = new TClickLabel(pnl_top);
    Img_CloseButton->setObjectName(QStringLiteral("Img_CloseButton"));
    Img_CloseButton->setGeometry(409, 5, 25, 20);
    Img_CloseButton->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Img_CloseButton->setCursor(Qt::PointingHandCursor);
    Img_CloseButton->OnClick = [this] { Img_CloseButtonClick(); };

    setTabOrder(edt_LoginID, edt_LoginPassword);
    setTabOrder(edt_LoginPassword, cbx_SavePassword);
}

void TFormLogin::IniBG() {
    LoginBGBitmap = CreateBGBitmap("LoginForm");
    LoginBtnBitmap = CreateBGBitmap("Login");
    RegisterBtnBitmap = CreateBGBitmap("Register");
    CloseButtonPanelBGBitmap = CreateBGBitmap("CloseButtonPanelBG2");
    Img_CloseButton->setPixmap(CloseButtonPanelBGBitmap);
    Img_Login->setPixmap(LoginBtnBitmap);
    Img_Register->setPixmap(RegisterBtnBitmap);
}

void TFormLogin::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, LoginBGBitmap);
}

void TFormLogin::showEvent(QShowEvent* event) {
    // Centred over the parent window (the main window), else over the screen.
    const QRect over = parentWidget() ? parentWidget()->window()->geometry()
                                      : (screen() ? screen()->availableGeometry() : QRect(0, 0, width(), height()));
    move(over.left() + (over.width() - width()) / 2, over.top() + (over.height() - height()) / 2);
    QDialog::showEvent(event);
}

void TFormLogin::keyPressEvent(QKeyEvent* event) {
    // Without a cancel button Escape closes nothing: closing this dialog ends the application.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TFormLogin::eventFilter(QObject* watched, QEvent* event) {
    // Enter in the password box starts an attempt and still reaches the box.
    if (watched == edt_LoginPassword && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) Img_LoginClick();
    }
    return QDialog::eventFilter(watched, event);
}

void TFormLogin::Img_LoginClick() {
    // Checked as typed: a name of blanks passes here and is sent empty.
    const std::u16string loginName = edt_LoginID->text().toStdU16String();
    if (loginName.empty()) {
        ShowHint(this, EmptyNameHint);
        FocusIfPossible(edt_LoginID);
        return;
    }
    const std::u16string loginPassword = edt_LoginPassword->text().toStdU16String();
    if (loginPassword.empty()) {
        ShowHint(this, EmptyPasswordHint);
        FocusIfPossible(edt_LoginPassword);
        return;
    }
    auto* worker = new TLoginCheckThread();   // frees itself when its run ends
    worker->SetMainHandle(Handle());
    worker->SetLoginName(TrimLoginValue(loginName));
    worker->SetLoginPassword(TrimLoginValue(loginPassword));
    worker->Resume();
    // Saved before the answer is known, so also for an attempt that then fails.
    if (cbx_SavePassword->isChecked()) SaveConfig();
}

void TFormLogin::Img_RegisterClick() {
    // As the shell's open verb: a browser that does not start is the desktop's to report.
    OpenWebPage(Utf16ToUtf8(RegisterUrl));
}

void TFormLogin::Label1Click() {
    // As the shell's open verb: a browser that does not start is the desktop's to report.
    OpenWebPage(Utf16ToUtf8(ForumLoginUrl));
}

void TFormLogin::Img_CloseButtonClick() {
    reject();
    QCoreApplication::quit();
}

LRESULT TFormLogin::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == UM_LOGIN_OVER) UMLoginOver(wParam, lParam);
    return 0;
}

void TFormLogin::UMLoginOver(WPARAM wParam, LPARAM lParam) {
    if (wParam != 0) return;
    if (lParam == 1) {
        // A late success after the dialog has closed changes nothing any more.
        if (isVisible())
            accept();
        else
            setResult(QDialog::Accepted);
        IsLoggedIn = true;
        return;
    }
    // Also after the dialog has closed with OK: that attempt failed all the same.
    ShowHint(this, LoginFailedHint);
}

void TFormLogin::LoadConfig() {
    const TLoginConfig stored = ReadLoginConfig(FConfigFileName);
    cbx_SavePassword->setChecked(stored.SavePassword);
    if (!stored.SavePassword) return;
    edt_LoginID->setText(QString::fromStdU16String(stored.LoginName));
    edt_LoginPassword->setText(QString::fromStdU16String(stored.LoginPassword));
}

void TFormLogin::SaveConfig() {
    WriteLoginConfig(FConfigFileName, {edt_LoginID->text().toStdU16String(),
                                       edt_LoginPassword->text().toStdU16String(), cbx_SavePassword->isChecked()});
}
