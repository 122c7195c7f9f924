// Closing the main window while a worker waits for a server that never answers: the
// loop ends at once and the process ends, neither waiting for the worker nor crashing.
#include "UiTestSupport.h"

#include "ScriptedServer.h"
#include "platform/Messages.h"
#include "platform/TextCodec.h"
#include "search/SearchStart.h"
#include "settings/UnitGlobalVars.h"
#include "ui/MainFormUnit.h"

#include <QDialog>
#include <QTest>
#include <QTimer>

#include <unistd.h>

#include <chrono>
#include <memory>

namespace {

using Script = TScriptedServer::TScript;

// Signs in at once: accepts as soon as the deferred login shows it.
class TAcceptingDialog : public QDialog {
protected:
    void showEvent(QShowEvent* event) override {
        QDialog::showEvent(event);
        QTimer::singleShot(0, this, &QDialog::accept);
    }
};

// The client's end of a run, as start-up goes through it, with a search worker in
// flight. The exit status tells how far it came: 0 only through EndProcess.
void CloseWhileASearchWaits(TScriptedServer& server) {
    alarm(30);   // a hang ends as a signal, not as a stuck test
    TApplication& app = TestApplication();
    const std::u16string root = Utf8ToUtf16(server.Url(""));
    SetEndpointRoots({root, root, root, root});
    auto form = std::make_unique<TMainForm>();
    TAcceptingDialog dialog;
    form->SetLoginDialog(&dialog);
    form->show();

    bool searched = false;
    QTimer step;
    QObject::connect(&step, &QTimer::timeout, [&] {
        if (!form->isEnabled()) return;
        if (!searched) {
            searched = true;
            IsLoggedIn = true;
            StartSearch(u"abc", form->Handle());
            return;
        }
        // The worker is in its first request, which is never answered.
        if (!server.WaitForRequests(1)) QCoreApplication::exit(7);
        QTest::mouseClick(form->findChild<QWidget*>(QStringLiteral("CloseButtonPanel")), Qt::LeftButton);
    });
    step.start(10);
    const auto started = std::chrono::steady_clock::now();
    const int code = app.exec();
    if (code != 0) _exit(8);
    if (std::chrono::steady_clock::now() - started > std::chrono::seconds(10)) _exit(9);
    const HWND handle = form->Handle();
    form.reset();
    if (IsWindow(handle)) _exit(10);
    TApplication::EndProcess(code);
}

TEST(MainFormCloseInFlight, EndsAtOnceWhileAWorkerWaitsForItsServer) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TScriptedServer server;
    server.AddConnection(Script().ExpectRequest().Stall());
    EXPECT_EXIT(CloseWhileASearchWaits(server), ::testing::ExitedWithCode(0), "");
}

}  // namespace
