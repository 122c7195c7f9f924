// The login dialog driven through its real widgets (offscreen): its layout and skin,
// the checks before an attempt, the attempts against the demo account service and a
// scripted one, the remembered login, Enter, the forum pages and the close glyph.
#include "QtTestApplication.h"
#include "ScriptedServer.h"

#include "DemoServices.h"
#include "login/LoginUnit.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Resources.h"
#include "platform/TextCodec.h"
#include "search/ConstsDefs.h"
#include "settings/UnitGlobalVars.h"

#include <QCheckBox>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {
using Script = TScriptedServer::TScript;

// This is the exact text of the failure message box. Tests compare it whole, including its "\n\r"
// line breaks.
const QString FailureText = QStringLiteral(
    "登录失败！请检查以下原因：\n\r1.请检查您用户或密码是否正确！\n\r2.请检查您的本地网络是否连接正常！");
// Accepted and Refused are complete HTTP/1.0 responses, and each Content-Length of 16 matches its
// JSON body. LoginState 1 signs the user in and 0 refuses.
const std::string Accepted = "HTTP/1.0 200 OK\r\nContent-Length: 16\r\n\r\n{\"LoginState\":1}";
const std::string Refused = "HTTP/1.0 200 OK\r\nContent-Length: 16\r\n\r\n{\"LoginState\":0}";

// THint records what one message box showed. OkOnly is true only when OK is its sole standard
// button.
struct THint {
    QString Caption;
    QString Text;
    QMessageBox::Icon Icon;
    bool OkOnly;
    bool ApplicationModal;
};

// Answers every message box that opens with OK and keeps what it showed.
class THintWatcher {
public:
    // The timer polls every 5 ms instead of hooking a signal. A message box opened with exec runs
    // its own event loop, and the timer still fires inside it, so each box is recorded and then
    // closed by clicking OK. Because the click closes the box, the next tick does not record it
    // again.
    THintWatcher() {
        FTimer.setInterval(5);
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(widget);
                if (box == nullptr || !box->isVisible()) continue;
                FHints.push_back({box->windowTitle(), box->text(), box->icon(),
                                  box->standardButtons() == QMessageBox::Ok,
                                  box->windowModality() == Qt::ApplicationModal});
                box->button(QMessageBox::Ok)->click();
            }
        });
        FTimer.start();
    }
    const std::vector<THint>& Hints() const { return FHints; }
    std::vector<QString> Texts() const {
        std::vector<QString> texts;
        for (const THint& hint : FHints) texts.push_back(hint.Text);
        return texts;
    }
    // qWaitFor keeps processing events while it waits, so the timer goes on answering boxes. It
    // returns false once 20 seconds pass with fewer hints.
    bool WaitForHints(std::size_t count) {
        return QTest::qWaitFor([&] { return FHints.size() >= count; }, 20000);
    }

private:
    QTimer FTimer;
    std::vector<THint> FHints;
};

// The account root and the forum root are both set to the same server. The forum-page test
// therefore expects URLs built on the account root.
void PointLoginAt(const std::string& root) {
    TEndpointRoots roots = DefaultEndpointRoots();
    roots.Account = Utf8ToUtf16(root);
    roots.Forum = Utf8ToUtf16(root);
    SetEndpointRoots(roots);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class LoginDialogTest : public ::testing::Test {
protected:
    // One demo service is shared by the whole suite. Tests that count login attempts call
    // ClearReceived first.
    static void SetUpTestSuite() { demo = std::make_unique<TDemoServices>(TDemoOptions()); }
    static void TearDownTestSuite() { demo.reset(); }

    // mkdtemp fills in the XXXXXX of the pattern in place, hence pattern.data(). IsLoggedIn is a
    // global the tests inspect, so it is reset here. Errors collected by the application so far
    // are taken and discarded, so each test sees only its own.
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "tallowfen-login-ui-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        Folder = pattern + "/";
        ConfigFile = Folder + "config.xml";
        IsLoggedIn = false;
        TQtTestApplication::Instance().TakeErrors();
        PointLoginAt(demo->Roots().Account);
    }
    // The default endpoint roots are restored so that a test pointing login at a scripted server
    // does not affect the next test. Errors while removing the folder are ignored.
    void TearDown() override {
        SetEndpointRoots(DefaultEndpointRoots());
        std::error_code ignored;
        std::filesystem::remove_all(Folder, ignored);
    }

    // Passing ConfigFile makes the dialog read and write the remembered login in the test's own
    // folder.
    std::unique_ptr<TFormLogin> NewDialog(QWidget* parent = nullptr) {
        return std::make_unique<TFormLogin>(parent, ConfigFile);
    }
    template <class T = QWidget>
    static T* Control(const TFormLogin& dialog, const char* name) {
        T* control = dialog.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(control, nullptr) << name;
        return control;
    }
    static void Type(const TFormLogin& dialog, const QString& name, const QString& password) {
        Control<QLineEdit>(dialog, "edt_LoginID")->setText(name);
        Control<QLineEdit>(dialog, "edt_LoginPassword")->setText(password);
    }
    static void ClickLogin(const TFormLogin& dialog) {
        // The click lands at (50, 19), the middle of the 100x38 login image.
        QTest::mouseClick(Control(dialog, "Img_Login"), Qt::LeftButton, {}, QPoint(50, 19));
    }
    // Shows the dialog modally, runs `inside` in its loop and returns the result; a
    // dialog still open after 20 seconds ends with -1.
    static int RunModal(TFormLogin& dialog, const std::function<void()>& inside) {
        // Both timers are parented to the dialog. The zero timer runs `inside` once exec has
        // entered the dialog's own loop, and the second timer ends a dialog that nothing closed.
        QTimer::singleShot(0, &dialog, inside);
        QTimer::singleShot(20000, &dialog, [&] { dialog.done(-1); });
        return dialog.exec();
    }

    static inline std::unique_ptr<TDemoServices> demo;
    std::string Folder;
    std::string ConfigFile;
};
}  // namespace

TEST_F(LoginDialogTest, DialogGeometryAndFont) {
    auto dialog = NewDialog();
    EXPECT_TRUE(dialog->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(dialog->size(), QSize(433, 364));
    EXPECT_EQ(dialog->minimumSize(), QSize(433, 364));
    EXPECT_EQ(dialog->maximumSize(), QSize(433, 364));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("登录"));
    EXPECT_EQ(dialog->font().family(), QStringLiteral("Tahoma"));
    EXPECT_EQ(dialog->font().pointSize(), 8);
    EXPECT_FALSE(dialog->isVisible());   // created hidden
}

TEST_F(LoginDialogTest, EveryControlWithItsParentPlaceSizeCursorAndFont) {
    auto dialog = NewDialog();
    const struct {
        const char* name;
        const char* parent;
        QRect geometry;
        Qt::CursorShape cursor;
        // In the table below the edit boxes use a 25-pixel font, and every other control uses the
        // dialog's 8 pt Tahoma.
        int fontPixelSize;   // 0: the dialog's Tahoma 8 pt
    } controls[] = {
        {"pnl_client", nullptr, {0, 0, 433, 364}, Qt::ArrowCursor, 0},
        {"edt_LoginID", "pnl_client", {106, 125, 265, 35}, Qt::IBeamCursor, 25},
        {"edt_LoginPassword", "pnl_client", {106, 181, 265, 35}, Qt::IBeamCursor, 25},
        {"cbx_SavePassword", "pnl_client", {106, 232, 75, 17}, Qt::ArrowCursor, 0},
        {"Label1", "pnl_client", {256, 233, 60, 13}, Qt::PointingHandCursor, 0},
        {"pnl_Login", "pnl_client", {104, 269, 100, 38}, Qt::ArrowCursor, 0},
        {"Img_Login", "pnl_Login", {0, 0, 100, 38}, Qt::PointingHandCursor, 0},
        {"pnl_Register", "pnl_client", {248, 270, 100, 38}, Qt::ArrowCursor, 0},
        {"Img_Register", "pnl_Register", {0, 0, 100, 38}, Qt::PointingHandCursor, 0},
        {"pnl_top", "pnl_client", {0, 0, 433, 25}, Qt::ArrowCursor, 0},
        {"Img_CloseButton", "pnl_top", {409, 5, 25, 20}, Qt::PointingHandCursor, 0},
    };
    for (const auto& c : controls) {
        SCOPED_TRACE(c.name);
        QWidget* control = Control(*dialog, c.name);
        ASSERT_NE(control, nullptr);
        QWidget* parent = control->parentWidget();
        // The client panel is the only control whose parent is the dialog itself; the others are
        // matched by their parent's object name.
        if (c.parent == nullptr)
            EXPECT_EQ(parent, dialog.get());
        else
            EXPECT_EQ(parent->objectName(), QString::fromLatin1(c.parent));
        EXPECT_EQ(control->geometry(), c.geometry);
        EXPECT_EQ(control->cursor().shape(), c.cursor);
        EXPECT_EQ(control->font().family(), QStringLiteral("Tahoma"));
        if (c.fontPixelSize != 0)
            EXPECT_EQ(control->font().pixelSize(), c.fontPixelSize);
        else
            EXPECT_EQ(control->font().pointSize(), 8);
    }
    EXPECT_EQ(Control<QLineEdit>(*dialog, "edt_LoginPassword")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(Control<QCheckBox>(*dialog, "cbx_SavePassword")->text(), QStringLiteral("记住密码"));
    EXPECT_EQ(Control<QLabel>(*dialog, "Label1")->text(), QStringLiteral("忘记密码？"));
}

TEST_F(LoginDialogTest, TabGoesFromNameToPasswordToTheRememberBoxAndRound) {
    auto dialog = NewDialog();
    dialog->show();
    dialog->activateWindow();
    // Focus follows Tab only once the window is active, so the test waits for that before reading
    // the focus widget.
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    // The sequence ends at the name box again, so Tab wraps from the remember box back to the
    // first box.
    const std::vector<QString> order = {QStringLiteral("edt_LoginID"), QStringLiteral("edt_LoginPassword"),
                                        QStringLiteral("cbx_SavePassword"), QStringLiteral("edt_LoginID")};
    for (std::size_t i = 0; i < order.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), order[i]);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
}

TEST_F(LoginDialogTest, CentredOverItsParentWindow) {
    QWidget mainWindow(nullptr, Qt::FramelessWindowHint);
    mainWindow.setGeometry(100, 60, 950, 650);
    mainWindow.show();
    auto dialog = NewDialog(&mainWindow);
    dialog->show();
    // The dialog is centred by integer division: x = 100 + (950 - 433) / 2 = 100 + 258 = 358 and y
    // = 60 + (650 - 364) / 2 = 60 + 143 = 203.
    EXPECT_EQ(dialog->pos(), QPoint(100 + (950 - 433) / 2, 60 + (650 - 364) / 2));
}

TEST_F(LoginDialogTest, PaintsItsFourSkinImages) {
    auto dialog = NewDialog();
    const auto image = [](const char* name) { return CreateBGBitmap(name).toImage(); };
    const QImage background = image("LoginForm");
    const QImage login = image("Login");
    const QImage registerButton = image("Register");
    const QImage close = image("CloseButtonPanelBG2");
    EXPECT_EQ(background.size(), QSize(433, 364));
    EXPECT_EQ(login.size(), QSize(100, 38));
    EXPECT_EQ(registerButton.size(), QSize(100, 38));
    EXPECT_EQ(close.size(), QSize(13, 16));

    // Sample pixels of the rendered dialog are compared with the skin images at matching offsets.
    // pnl_Login sits at (104, 269), so dialog point (154, 288) is image point (50, 19) and (105,
    // 270) is (1, 1). pnl_Register at (248, 270) maps (298, 289) to (50, 19). The close image at
    // (409, 5) in pnl_top maps (415, 13) to (6, 8).
    const QImage shown = dialog->grab().toImage();
    const struct {
        const char* what;
        QPoint onDialog;
        const QImage& source;
        QPoint inSource;
    } points[] = {
        {"background band", {30, 40}, background, {30, 40}},
        {"background body", {20, 340}, background, {20, 340}},
        {"edit box label", {60, 142}, background, {60, 142}},
        {"login face", {154, 288}, login, {50, 19}},
        {"login corner", {105, 270}, login, {1, 1}},
        {"register face", {298, 289}, registerButton, {50, 19}},
        {"close glyph", {415, 13}, close, {6, 8}},
    };
    for (const auto& p : points) {
        SCOPED_TRACE(p.what);
        EXPECT_EQ(QColor(shown.pixel(p.onDialog)), QColor(p.source.pixel(p.inSource)));
    }
}

TEST_F(LoginDialogTest, AMissingSkinImageRaisesOutOfCreation) {
    for (const char* name : {"LoginForm", "Login", "Register", "CloseButtonPanelBG2"}) {
        SCOPED_TRACE(name);
        // Registering the resource again with length 0 makes it count as missing, so the
        // constructor must raise. The original data is registered again after each name so that
        // later tests find it.
        const std::span<const std::uint8_t> kept = FindResourceData(name);
        ASSERT_FALSE(kept.empty());
        RegisterResource(name, kept.data(), 0);
        try {
            NewDialog();
            ADD_FAILURE() << "created without " << name;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), std::string("Resource ") + name + " not found");
        }
        RegisterResource(name, kept.data(), kept.size());
    }
}

TEST_F(LoginDialogTest, EmptyBoxesAreReportedBeforeAnyWorkerStarts) {
    const struct {
        QString name;
        QString password;
        QString hint;
        const char* focused;
    } cases[] = {
        {"", "demo123", QStringLiteral("用户名不能为空！"), "edt_LoginID"},
        {"", "", QStringLiteral("用户名不能为空！"), "edt_LoginID"},
        {"demo", "", QStringLiteral("用户密码不能为空！"), "edt_LoginPassword"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hint.toStdString());
        auto dialog = NewDialog();
        Control<QCheckBox>(*dialog, "cbx_SavePassword")->setChecked(true);
        Type(*dialog, c.name, c.password);
        // Received requests are cleared first, so LoginAttempts shows whether this click sent
        // anything.
        demo->State().ClearReceived();
        THintWatcher watcher;
        const int result = RunModal(*dialog, [&] {
            dialog->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
            // Focus elsewhere first, so that moving it is seen.
            Control(*dialog, c.focused == std::string("edt_LoginID") ? "edt_LoginPassword" : "edt_LoginID")->setFocus();
            ClickLogin(*dialog);
            // The watcher answers the box with OK, so focus is checked once the box has closed.
            watcher.WaitForHints(1);
            EXPECT_EQ(dialog->focusWidget(), Control(*dialog, c.focused));
            dialog->reject();
        });
        EXPECT_EQ(result, QDialog::Rejected);
        ASSERT_EQ(watcher.Hints().size(), 1u);
        const THint& hint = watcher.Hints()[0];
        EXPECT_EQ(hint.Caption, QStringLiteral("提示"));
        EXPECT_EQ(hint.Text, c.hint);
        EXPECT_EQ(hint.Icon, QMessageBox::Information);
        EXPECT_TRUE(hint.OkOnly);
        EXPECT_TRUE(hint.ApplicationModal);
        // The 100 ms wait would let a wrongly started worker reach the service. No attempt and no
        // config file show that the check comes before both the request and the save, even with
        // the remember box checked.
        QTest::qWait(100);
        EXPECT_TRUE(demo->State().LoginAttempts().empty());
        EXPECT_FALSE(std::filesystem::exists(ConfigFile));
    }
}

TEST_F(LoginDialogTest, TheDemoAccountSignsInAndClosesWithOk) {
    auto dialog = NewDialog();
    Type(*dialog, QStringLiteral("demo"), QStringLiteral("demo123"));
    THintWatcher watcher;
    // On success no message box appears, the dialog closes with Accepted and IsLoggedIn is set.
    EXPECT_EQ(RunModal(*dialog, [&] { ClickLogin(*dialog); }), QDialog::Accepted);
    EXPECT_TRUE(IsLoggedIn);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(watcher.Hints().empty());
}

TEST_F(LoginDialogTest, ARefusalShowsTheFailureAndKeepsTheDialogAsItWas) {
    auto dialog = NewDialog();
    Type(*dialog, QStringLiteral("demo"), QStringLiteral("wrong"));
    THintWatcher watcher;
    const int result = RunModal(*dialog, [&] {
        ClickLogin(*dialog);
        watcher.WaitForHints(1);
        // The short wait would let a delayed close show up before visibility is checked.
        QTest::qWait(50);
        EXPECT_TRUE(dialog->isVisible());
        dialog->reject();
    });
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(watcher.Texts(), std::vector<QString>{FailureText});
    EXPECT_EQ(watcher.Hints()[0].Caption, QStringLiteral("提示"));
    EXPECT_EQ(watcher.Hints()[0].Icon, QMessageBox::Information);
    EXPECT_FALSE(IsLoggedIn);
    // After a refusal both boxes keep what was typed.
    EXPECT_EQ(Control<QLineEdit>(*dialog, "edt_LoginID")->text(), QStringLiteral("demo"));
    EXPECT_EQ(Control<QLineEdit>(*dialog, "edt_LoginPassword")->text(), QStringLiteral("wrong"));
}

TEST_F(LoginDialogTest, BlanksAroundTheValuesAreTrimmedForTheServiceOnly) {
    auto dialog = NewDialog();
    Control<QCheckBox>(*dialog, "cbx_SavePassword")->setChecked(true);
    // The service gets the trimmed values, while the saved file keeps them exactly as typed,
    // blanks and tab included.
    Type(*dialog, QStringLiteral("  demo "), QStringLiteral("\tdemo123 "));
    demo->State().ClearReceived();
    EXPECT_EQ(RunModal(*dialog, [&] { ClickLogin(*dialog); }), QDialog::Accepted);
    ASSERT_EQ(demo->State().LoginAttempts().size(), 1u);
    EXPECT_EQ(demo->State().LoginAttempts()[0].UserName, "demo");
    EXPECT_EQ(demo->State().LoginAttempts()[0].Password, "demo123");
    const TLoginConfig stored = ReadLoginConfig(ConfigFile);
    EXPECT_EQ(stored.LoginName, u"  demo ");
    EXPECT_EQ(stored.LoginPassword, u"\tdemo123 ");
}

TEST_F(LoginDialogTest, ANameOfBlanksPassesTheCheckAndIsSentEmpty) {
    TScriptedServer service;
    // The scripted server takes the place of the service. Url("") gives its root with no path, and
    // the dialog adds its own path to it.
    PointLoginAt(service.Url(""));
    service.AddConnection(Script::Reply(Refused));
    auto dialog = NewDialog();
    Type(*dialog, QStringLiteral("   "), QStringLiteral("abc"));
    THintWatcher watcher;
    RunModal(*dialog, [&] {
        ClickLogin(*dialog);
        watcher.WaitForHints(1);
        dialog->reject();
    });
    EXPECT_EQ(watcher.Texts(), std::vector<QString>{FailureText});
    service.Stop();
    ASSERT_EQ(service.Received().size(), 1u);
    // The request ends with the form body. The name made of blanks arrives empty after trimming,
    // and the password field carries an encoded value that the test pins exactly.
    EXPECT_TRUE(service.Received()[0].ends_with("\r\n\r\nUserName=&Password=JjYW")) << service.Received()[0];
}

TEST_F(LoginDialogTest, TwoQuickPressesTheFirstSuccessClosesALateFailureStillShows) {
    TScriptedServer service;
    PointLoginAt(service.Url(""));
    service.AddConnection(Script::Reply(Accepted));
    // The first connection accepts the login. The second reads its request and then stalls, so
    // that attempt stays unanswered.
    service.AddConnection(Script().ExpectRequest().Stall());   // answered by nothing until the server stops
    auto dialog = NewDialog();
    Type(*dialog, QStringLiteral("demo"), QStringLiteral("demo123"));
    THintWatcher watcher;
    const int result = RunModal(*dialog, [&] {
        ClickLogin(*dialog);
        // Both clicks happen before any answer, so two workers run and the first success closes
        // the dialog.
        ClickLogin(*dialog);
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_TRUE(IsLoggedIn);
    // Both requests must have been read before the server stops; otherwise the second worker might
    // fail before it has sent anything.
    ASSERT_TRUE(service.WaitForRequests(2));
    EXPECT_TRUE(watcher.Hints().empty());
    service.Stop();   // the second worker's request fails now
    ASSERT_TRUE(watcher.WaitForHints(1));
    EXPECT_EQ(watcher.Texts(), std::vector<QString>{FailureText});
    // The late failure shows its box but neither undoes the login nor reopens the dialog.
    EXPECT_TRUE(IsLoggedIn);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(LoginDialogTest, EnterStartsAnAttemptInThePasswordBoxOnly) {
    const struct {
        const char* box;
        Qt::Key key;
        bool starts;
    } cases[] = {
        {"edt_LoginID", Qt::Key_Return, false},
        {"edt_LoginID", Qt::Key_Enter, false},
        {"cbx_SavePassword", Qt::Key_Return, false},
        {"edt_LoginPassword", Qt::Key_Return, true},
        {"edt_LoginPassword", Qt::Key_Enter, true},
    };
    // Only the password box starts an attempt, on both Return and keypad Enter. The name box and
    // the remember box do nothing with these keys.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.box) + (c.key == Qt::Key_Enter ? " keypad Enter" : " Return"));
        auto dialog = NewDialog();
        Type(*dialog, QStringLiteral("demo"), QStringLiteral("demo123"));
        demo->State().ClearReceived();
        const int result = RunModal(*dialog, [&] {
            dialog->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
            QWidget* box = Control(*dialog, c.box);
            box->setFocus();
            QTest::keyClick(box, c.key);
            // Cases that start nothing wait 300 ms for any request to arrive and then reject.
            // Starting cases end when the demo service accepts.
            if (!c.starts) {
                QTest::qWait(300);
                dialog->reject();
            }
        });
        EXPECT_EQ(result, c.starts ? QDialog::Accepted : QDialog::Rejected);
        EXPECT_EQ(demo->State().LoginAttempts().size(), c.starts ? 1u : 0u);
    }
}

TEST_F(LoginDialogTest, EscapeDoesNotCloseTheDialog) {
    auto dialog = NewDialog();
    const int result = RunModal(*dialog, [&] {
        QTest::keyClick(Control(*dialog, "edt_LoginID"), Qt::Key_Escape);
        QTest::qWait(50);
        EXPECT_TRUE(dialog->isVisible());
        // The dialog is ended with 7 so that the result shows Escape did not end it first.
        dialog->done(7);
    });
    EXPECT_EQ(result, 7);
}

TEST_F(LoginDialogTest, TheRememberedLoginIsFilledInWhenTheBoxWasChecked) {
    const struct {
        const char* key3;   // nullptr: no such key
        bool checked;
    } cases[] = {{"1", true}, {"0x1", true}, {"2", true}, {"0", false}, {"abc", false}, {nullptr, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key3 ? c.key3 : "missing");
        // trunc rewrites the file for each case. Key 1 holds " demo " with its blanks, which must
        // appear untrimmed in the name box.
        std::ofstream(ConfigFile, std::ios::binary | std::ios::trunc)
            << "[LC]\r\n1=IGRlbW8g\r\n2=ZGVtbzEyMw==\r\n" << (c.key3 ? std::string("3=") + c.key3 + "\r\n" : "");
        auto dialog = NewDialog();
        EXPECT_EQ(Control<QCheckBox>(*dialog, "cbx_SavePassword")->isChecked(), c.checked);
        EXPECT_EQ(Control<QLineEdit>(*dialog, "edt_LoginID")->text(), c.checked ? QStringLiteral(" demo ") : QString());
        EXPECT_EQ(Control<QLineEdit>(*dialog, "edt_LoginPassword")->text(),
                  c.checked ? QStringLiteral("demo123") : QString());
    }
}

TEST_F(LoginDialogTest, ACheckedBoxSavesAtThePressBeforeTheAnswer) {
    TScriptedServer service;
    PointLoginAt(service.Url(""));
    service.AddConnection(Script().ExpectRequest().Stall());
    auto dialog = NewDialog();
    Control<QCheckBox>(*dialog, "cbx_SavePassword")->setChecked(true);
    Type(*dialog, QStringLiteral("demo"), QStringLiteral("wrong"));
    THintWatcher watcher;
    RunModal(*dialog, [&] {
        ClickLogin(*dialog);
        // The file is already written when the click handler returns, while the server is still
        // stalled. So the save happens at the press and does not wait for the answer.
        EXPECT_EQ(ReadFile(ConfigFile), "[LC]\r\n1=ZGVtbw==\r\n2=d3Jvbmc=\r\n3=1\r\n");
        // Stopping the server ends the stalled connection, so the worker fails and the failure box
        // appears.
        service.Stop();
        watcher.WaitForHints(1);
        dialog->reject();
    });
    EXPECT_EQ(watcher.Texts(), std::vector<QString>{FailureText});   // saved although the attempt failed
    EXPECT_EQ(ReadLoginConfig(ConfigFile).LoginPassword, u"wrong");
}

TEST_F(LoginDialogTest, AnUncheckedBoxLeavesTheFileAsItWas) {
    const std::string before = "[LC]\r\n1=ZGVtbw==\r\n2=ZGVtbzEyMw==\r\n3=1\r\n";
    std::ofstream(ConfigFile, std::ios::binary) << before;
    {
        auto dialog = NewDialog();
        Control<QCheckBox>(*dialog, "cbx_SavePassword")->setChecked(false);
        Type(*dialog, QStringLiteral("demo"), QStringLiteral("demo123"));
        EXPECT_EQ(RunModal(*dialog, [&] { ClickLogin(*dialog); }), QDialog::Accepted);
    }
    // An unchecked box writes nothing at all; it does not even clear the values remembered before.
    EXPECT_EQ(ReadFile(ConfigFile), before);
    auto next = NewDialog();   // the next start fills in the old values again
    EXPECT_TRUE(Control<QCheckBox>(*next, "cbx_SavePassword")->isChecked());
    EXPECT_EQ(Control<QLineEdit>(*next, "edt_LoginPassword")->text(), QStringLiteral("demo123"));
}

TEST_F(LoginDialogTest, TheSavedFileIsOwnerOnly) {
    // Both a new file and an existing 0644 file must end as 0600 after a save.
    for (const bool existedWide : {false, true}) {
        SCOPED_TRACE(existedWide ? "existed with mode 0644" : "new");
        std::filesystem::remove(ConfigFile);
        if (existedWide) {
            std::ofstream(ConfigFile, std::ios::binary) << "[LC]\r\n3=0\r\n";
            chmod(ConfigFile.c_str(), 0644);
        }
        auto dialog = NewDialog();
        Control<QCheckBox>(*dialog, "cbx_SavePassword")->setChecked(true);
        Type(*dialog, QStringLiteral("demo"), QStringLiteral("demo123"));
        EXPECT_EQ(RunModal(*dialog, [&] { ClickLogin(*dialog); }), QDialog::Accepted);
        struct stat info {};
        ASSERT_EQ(stat(ConfigFile.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0600u);
    }
}

TEST_F(LoginDialogTest, AFileThatCannotBeWrittenLeavesTheHandlerAndTheAttemptGoesOn) {
    std::ofstream(ConfigFile, std::ios::binary) << "[LC]\r\n3=0\r\n";
    // Mode 0444 makes the save fail inside the click handler.
    chmod(ConfigFile.c_str(), 0444);
    auto dialog = NewDialog();
    Control<QCheckBox>(*dialog, "cbx_SavePassword")->setChecked(true);
    Type(*dialog, QStringLiteral("demo"), QStringLiteral("demo123"));
    EXPECT_EQ(RunModal(*dialog, [&] { ClickLogin(*dialog); }), QDialog::Accepted);
    // The click's handler raised it into the event dispatch, where the application's
    // error display takes it; the worker had been started already.
    EXPECT_EQ(TQtTestApplication::Instance().TakeErrors(), std::vector<std::string>{"Unable to write to " + ConfigFile});
    EXPECT_TRUE(IsLoggedIn);
    // The failed save left the file's content as it was.
    EXPECT_EQ(ReadFile(ConfigFile), "[LC]\r\n3=0\r\n");
}

TEST_F(LoginDialogTest, RegisterAndForgotPasswordOpenTheForumPagesInTheBrowser) {
    // A stand-in browser: xdg-open found first on the path writes down what it was given.
    const std::string opened = Folder + "opened.txt";
    const std::string script = Folder + "xdg-open";
    // The script appends its first argument and a newline to opened.txt, so each open adds one
    // line.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened << "'\n";
    chmod(script.c_str(), 0755);
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    // Putting Folder first on PATH makes the script shadow any other xdg-open. PATH is restored
    // after both clicks.
    setenv("PATH", (Folder + ":" + oldPath).c_str(), 1);

    auto dialog = NewDialog();
    dialog->show();
    QTest::mouseClick(Control(*dialog, "Img_Register"), Qt::LeftButton, {}, QPoint(50, 19));
    const auto lines = [&] {
        const std::string text = ReadFile(opened);
        return std::count(text.begin(), text.end(), '\n');
    };
    // The browser is started asynchronously, so the test waits until the line count grows.
    EXPECT_TRUE(QTest::qWaitFor([&] { return lines() == 1; }, 10000));
    QTest::mouseClick(Control(*dialog, "Label1"), Qt::LeftButton, {}, QPoint(10, 6));
    EXPECT_TRUE(QTest::qWaitFor([&] { return lines() == 2; }, 10000));
    setenv("PATH", oldPath.c_str(), 1);

    // The forum pages use the account root, because PointLoginAt set both roots to it.
    const std::string forum = demo->Roots().Account;
    EXPECT_EQ(ReadFile(opened), forum + "/member.php?mod=nodrikregister\n" + forum +
                                    "/member.php?mod=logging&action=login\n");
    // Opening a page leaves the dialog open.
    EXPECT_TRUE(dialog->isVisible());
}

TEST_F(LoginDialogTest, TheCloseGlyphEndsTheApplication) {
    auto dialog = NewDialog();
    // The application's loop, with the dialog shown modally from it as the main window does.
    int dialogResult = -2;
    // The outer zero timer runs inside the application's loop and shows the dialog modally from
    // there. The inner timer clicks the close glyph at (6, 8) once the dialog's own loop is
    // running.
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(0, dialog.get(), [&] {
            QTest::mouseClick(Control(*dialog, "Img_CloseButton"), Qt::LeftButton, {}, QPoint(6, 8));
        });
        dialogResult = dialog->exec();
    });
    // If nothing ends the application within 20 seconds, it exits with 99, which fails the check
    // below.
    QTimer::singleShot(20000, [] { QCoreApplication::exit(99); });
    // The close glyph ends the application loop with 0, and the dialog's exec returns Rejected.
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_EQ(dialogResult, QDialog::Rejected);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(IsLoggedIn);
}

TEST_F(LoginDialogTest, AnswersWithAnotherFirstParameterAreIgnored) {
    auto dialog = NewDialog();
    THintWatcher watcher;
    const int result = RunModal(*dialog, [&] {
        // From another thread, two UM_LOGIN_OVER messages are sent to the dialog's handle, with
        // first parameters 1 and 2 and second parameters 1 and 0. Neither signs the user in or
        // shows a box, and the dialog stays open until done(7).
        std::thread([handle = dialog->Handle()] {
            SendMessage(handle, UM_LOGIN_OVER, 1, 1);
            SendMessage(handle, UM_LOGIN_OVER, 2, 0);
        }).detach();
        QTest::qWait(300);
        dialog->done(7);
    });
    EXPECT_EQ(result, 7);
    EXPECT_FALSE(IsLoggedIn);
    EXPECT_TRUE(watcher.Hints().empty());
}
