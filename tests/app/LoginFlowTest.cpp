// The main window and the real login dialog together, as start-up puts them: the
// deferred login against a scripted account service, the update check it starts, the
// dialog's close glyph, and a remembered-login file that cannot be written reaching
// the general error display.
#include "UiTestSupport.h"

#include "ScriptedServer.h"
#include "common/FunLib.h"
#include "login/LoginUnit.h"
#include "platform/Files.h"
#include "platform/TextCodec.h"
#include "settings/UnitGlobalVars.h"
#include "ui/MainFormUnit.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTest>

#include <string>
#include <vector>

namespace {

using Script = TScriptedServer::TScript;

// The update description naming the running version: no update is offered.
Script NoUpdate() {
    // The reply body is the running executable's own version text, sent as HTTP/1.0 with a
    // Content-Length that ends the reply right after it.
    const std::string version = Utf16ToUtf8(GetFileVersionText(GetExePath()));
    return Script::Reply("HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(version.size()) + "\r\n\r\n" + version);
}

class LoginFlowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Every endpoint root points at the scripted server; each test adds its replies in the
        // order the connections are expected, the login first and then the update check.
        const std::u16string root = Utf8ToUtf16(server.Url(""));
        SetEndpointRoots({root, root, root, root});
        // IsLoggedIn is a global, so it is reset here; otherwise one test's login would carry into
        // the next.
        IsLoggedIn = false;
        // Errors meant for the general error display are collected in shown, which the tests
        // compare.
        app.SetErrorDisplay([this](const QString& text) { shown.push_back(text.toStdString()); });
    }
    void TearDown() override {
        // The display is cleared before anything else because its lambda captures this fixture.
        app.SetErrorDisplay(nullptr);
        server.Stop();
        SetEndpointRoots(DefaultEndpointRoots());
    }
    // Types the credentials into the dialog and presses Enter in the password box.
    static void SignIn(TFormLogin& dialog, bool remember) {
        Control<QLineEdit>(dialog, "edt_LoginID")->setText(QStringLiteral("demo"));
        Control<QCheckBox>(dialog, "cbx_SavePassword")->setChecked(remember);
        QLineEdit* password = Control<QLineEdit>(dialog, "edt_LoginPassword");
        password->setText(QStringLiteral("demo123"));
        // Return in the password box sends the sign-in, as a user would.
        QTest::keyClick(password, Qt::Key_Return);
    }
    // Ends the loop with 5 once the main window is enabled.
    static void EndWhenEnabled(TMainForm& form, QTimer& poll) {
        // Polls the enabled state every 5 ms; the exit code 5 tells a finished sign-in apart from
        // the 0 that an ordinary quit gives.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (form.isEnabled()) QCoreApplication::exit(5);
        });
        poll.start(5);
    }

    TApplication& app = TestApplication();
    TScriptedServer server;
    std::vector<std::string> shown;
    // A folder that does not exist, so writing the remembered login there fails; with remember
    // off, shown staying empty shows no write was attempted.
    const std::string configFile = "/nonexistent-tallowfen-folder/config.xml";
};

TEST_F(LoginFlowTest, SigningInEnablesTheMainWindow) {
    server.AddConnection(Script::Reply("HTTP/1.0 200 OK\r\n\r\n{\"LoginState\":1}"));
    server.AddConnection(NoUpdate());
    TMainForm form;
    TFormLogin dialog(&form, configFile);
    form.SetLoginDialog(&dialog);
    TOnShow signIn(&dialog, [&] { SignIn(dialog, false); });
    form.show();
    // Checked before the loop: the main window stays disabled until the deferred login succeeds.
    EXPECT_FALSE(form.isEnabled());
    QTimer poll;
    EndWhenEnabled(form, poll);
    EXPECT_EQ(RunLoop(), 5);
    EXPECT_TRUE(IsLoggedIn);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(shown.empty());
}

TEST_F(LoginFlowTest, SigningInStartsTheUpdateCheckWhichFindsNoUpdate) {
    server.AddConnection(Script::Reply("HTTP/1.0 200 OK\r\n\r\n{\"LoginState\":1}"));
    server.AddConnection(NoUpdate());
    TMainForm form;
    TFormLogin dialog(&form, configFile);
    form.SetLoginDialog(&dialog);
    TOnShow signIn(&dialog, [&] { SignIn(dialog, false); });
    QWidget* panel = Control(form, "pnl_updateProcess");
    form.show();
    QTimer poll;
    // Ends only when the window is enabled, both connections were accepted and the update panel is
    // hidden again, so the check has finished rather than not yet started.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!form.isEnabled()) return;
        if (server.Accepted() == 2 && !panel->isVisible()) QCoreApplication::exit(5);
    });
    poll.start(1);
    EXPECT_EQ(RunLoop(), 5);
    ASSERT_EQ(server.Received().size(), 2u);
    // The second request must be the update description fetch; rfind at position 0 tests for a
    // prefix.
    EXPECT_EQ(server.Received()[1].rfind("GET /Update/Client.nu HTTP/1.0\r\n", 0), 0u) << server.Received()[1];
    // After the check finds no update, the focus timer is expected to be running.
    EXPECT_TRUE(Control<QTimer>(form, "Timer_SetFocus")->isActive());
    EXPECT_TRUE(shown.empty());
}

TEST_F(LoginFlowTest, TheDialogsCloseGlyphEndsTheApplication) {
    TMainForm form;
    TFormLogin dialog(&form, configFile);
    form.SetLoginDialog(&dialog);
    // No replies are scripted: the close glyph must end the loop with 0 before any connection is
    // made.
    TOnShow close(&dialog, [&] { QTest::mouseClick(Control(dialog, "Img_CloseButton"), Qt::LeftButton); });
    form.show();
    EXPECT_EQ(RunLoop(), 0);
    EXPECT_FALSE(form.isEnabled());
    EXPECT_FALSE(IsLoggedIn);
    EXPECT_EQ(server.Accepted(), 0u);
}

TEST_F(LoginFlowTest, AnUnwritableRememberedLoginReachesTheErrorDisplayAndTheAttemptGoesOn) {
    server.AddConnection(Script::Reply("HTTP/1.0 200 OK\r\n\r\n{\"LoginState\":1}"));
    server.AddConnection(NoUpdate());
    TMainForm form;
    TFormLogin dialog(&form, configFile);
    form.SetLoginDialog(&dialog);
    TOnShow signIn(&dialog, [&] { SignIn(dialog, true); });
    form.show();
    QTimer poll;
    EndWhenEnabled(form, poll);
    EXPECT_EQ(RunLoop(), 5);
    // The failed write is shown exactly once, naming the config path, and the login still
    // completes.
    EXPECT_EQ(shown, std::vector<std::string>{"Unable to write to " + configFile});
    EXPECT_TRUE(IsLoggedIn);
}

}  // namespace
