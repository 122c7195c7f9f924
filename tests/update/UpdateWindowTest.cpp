// The main window's side of the self-update, offscreen: the update workers it starts
// after signing in and on Yes run against the demo update server for a client folder
// of the test's own, and every code they send is seen as the window shows it (the
// panel's text and visibility, the deferred focus), together with the message boxes
// and the hand-over to the updater.
#include "UiTestSupport.h"
#include "UpdateWorkerFixture.h"

#include "platform/Files.h"
#include "search/ConstsDefs.h"
#include "ui/Controls.h"
#include "ui/MainFormUnit.h"
#include "ui/QtMessageWindow.h"
#include "update/UpdateCodes.h"
#include "update/UpdateRelaunch.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {
const QString Checking = QStringLiteral("正在检查更新,请稍后……");
const QString Downloading = QStringLiteral("正在下载更新文件,请稍后……");
const QString Verifying = QStringLiteral("正在校验更新,请稍后……");
const QString Unpacking = QStringLiteral("正在处理数据包,请稍后……");
const QString Extracting = QStringLiteral("正在解压数据包,请稍后……");
const QString FailureText = QStringLiteral("下载更新文件失败！请检查您的网络是否正常连接！");
const QString QuestionText = QStringLiteral("检测到有新版本升级！是否继续升级？");
const std::string Newer = "9.0.0.0";

// The window as a code left it.
struct TSeen {
    LPARAM Code;
    QString Text;          // of pnl_updateProcess
    bool PanelShown;
    bool FocusTimerRunning;
    bool WindowShown;
    bool operator==(const TSeen&) const = default;
};

void PrintTo(const TSeen& seen, std::ostream* out) {
    *out << "{" << seen.Code << ", \"" << seen.Text.toStdString() << "\", panel " << seen.PanelShown << ", timer "
         << seen.FocusTimerRunning << ", window " << seen.WindowShown << "}";
}

struct TBox {
    QString Caption;
    QString Text;
    QMessageBox::Icon Icon;
    QMessageBox::StandardButtons Buttons;
    bool ApplicationModal;
    bool operator==(const TBox&) const = default;
};

void PrintTo(const TBox& box, std::ostream* out) {
    *out << "{\"" << box.Caption.toStdString() << "\", \"" << box.Text.toStdString() << "\", icon " << box.Icon
         << ", buttons " << box.Buttons.toInt() << ", modal " << box.ApplicationModal << "}";
}

const TBox Question{QStringLiteral("提示"), QuestionText, QMessageBox::Information,
                    QMessageBox::Yes | QMessageBox::No, true};
const TBox Failure{QStringLiteral("提示"), FailureText, QMessageBox::Information, QMessageBox::Ok, true};

// Answers every message box that opens (a question with `answer`, any other with OK)
// and keeps what it showed.
class TBoxWatcher {
public:
    explicit TBoxWatcher(QMessageBox::StandardButton answer) : FAnswer(answer) {
        FTimer.setInterval(5);
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(widget);
                if (box == nullptr || !box->isVisible()) continue;
                FBoxes.push_back({box->windowTitle(), box->text(), box->icon(), box->standardButtons(),
                                  box->windowModality() == Qt::ApplicationModal});
                box->button(box->standardButtons() == QMessageBox::Ok ? QMessageBox::Ok : FAnswer)->click();
            }
        });
        FTimer.start();
    }
    const std::vector<TBox>& Boxes() const { return FBoxes; }

private:
    QMessageBox::StandardButton FAnswer;
    QTimer FTimer;
    std::vector<TBox> FBoxes;
};

class UpdateWindowTest : public UpdateWorkerFixture {
protected:
    void SetUp() override {
        UpdateWorkerFixture::SetUp();
        // The client carries the build's version (nau is built with it).
        WriteFileAt(ClientDir() + "tallowfen", ReadFileAt(TALLOWFEN_NAU_PATH), 0755);
        Form = std::make_unique<TMainForm>();
        Panel = Control<TPanel>(*Form, "pnl_updateProcess");
        FocusTimer = Control<QTimer>(*Form, "Timer_SetFocus");
        // The workers report to this window first, which passes every message on to the
        // main window and notes how the main window shows it.
        Relay = std::make_unique<TQtMessageWindow>([this](UINT msg, WPARAM wParam, LPARAM lParam) {
            const std::size_t at = Seen.size();
            Seen.push_back({lParam, {}, false, false, false});
            SendMessage(Form->Handle(), msg, wParam, lParam);
            Seen[at] = {lParam, Panel->Caption(), !Panel->isHidden(), FocusTimer->isActive(), Form->isVisible()};
            return 0;
        });
        Form->SetUpdateWorkerStarter([this](HWND window, std::int32_t step) {
            EXPECT_EQ(window, Form->Handle());
            Steps.push_back(step);
            auto* worker = new TClientUpdateThread();
            worker->FreeOnTerminate = false;   // waited for and freed by the test
            worker->SetObjHandle(Relay->Handle());
            worker->SetStepIndex(step);
            worker->SetExePath(ClientDir() + "tallowfen");
            Workers.emplace_back(worker);
            worker->Resume();
        });
        Form->SetUpdaterStarter([this](const std::string& commandLine) {
            CommandLines.push_back(commandLine);
            WindowShownAtHandOver = Form->isVisible();
        });
    }
    void TearDown() override {
        for (const std::unique_ptr<TClientUpdateThread>& worker : Workers) worker->WaitFor();
        Workers.clear();
        Relay.reset();
        Form.reset();
    }

    // Shows the window, signs in through a stand-in dialog, and runs the loop until the
    // application is asked to end or the last worker has ended; the loop's exit code.
    // After a hand-over the shutdown's own code is left to end the loop.
    int SignInAndRun() {
        QDialog dialog;
        TOnShow accept(&dialog, [&] { dialog.accept(); });
        Form->SetLoginDialog(&dialog);
        Form->show();
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (CommandLines.empty() && !Workers.empty() && Workers.back()->Finished())
                QCoreApplication::exit(7);
        });
        poll.start(5);
        return RunLoop();
    }

    static TSeen Progress(LPARAM code, const QString& text) { return {code, text, true, false, true}; }

    TApplication& App = TestApplication();
    std::unique_ptr<TMainForm> Form;
    TPanel* Panel = nullptr;
    QTimer* FocusTimer = nullptr;
    std::unique_ptr<TQtMessageWindow> Relay;
    std::vector<std::unique_ptr<TClientUpdateThread>> Workers;
    std::vector<std::int32_t> Steps;
    std::vector<TSeen> Seen;
    std::vector<std::string> CommandLines;
    std::optional<bool> WindowShownAtHandOver;
};
}  // namespace

TEST_F(UpdateWindowTest, TheSameVersionClearsAndHidesThePanelAndFocusesLater) {
    Serve(std::string(TALLOWFEN_TEST_VERSION));
    TBoxWatcher boxes(QMessageBox::No);
    EXPECT_EQ(SignInAndRun(), 7);
    EXPECT_EQ(Steps, std::vector<std::int32_t>{1});
    EXPECT_EQ(Seen, (std::vector<TSeen>{Progress(UpdateChecking, Checking),
                                        {UpdateNothingToDo, QString(), false, true, true}}));
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_TRUE(CommandLines.empty());
}

TEST_F(UpdateWindowTest, ANewerVersionAnsweredNoEndsTheUpdate) {
    Serve(Newer);
    TBoxWatcher boxes(QMessageBox::No);
    EXPECT_EQ(SignInAndRun(), 7);
    EXPECT_EQ(Steps, std::vector<std::int32_t>{1});
    EXPECT_EQ(Seen, (std::vector<TSeen>{Progress(UpdateChecking, Checking),
                                        {UpdateAvailable, Checking, false, true, true}}));
    EXPECT_EQ(boxes.Boxes(), std::vector<TBox>{Question});
    EXPECT_TRUE(ListTree(StagingDir()).empty());
    EXPECT_TRUE(CommandLines.empty());
}

TEST_F(UpdateWindowTest, YesDownloadsUnpacksHandsOverToTheUpdaterAndEndsTheApplication) {
    WriteFileAt(Source() + "tallowfen", "#!/bin/sh\n", 0755);
    WriteFileAt(Source() + "nau", "new updater", 0755);
    WriteFileAt(Source() + "notes/说明.txt", "new notes");
    Serve(Newer, BuildPackage(Source(), Newer));
    TBoxWatcher boxes(QMessageBox::Yes);
    EXPECT_EQ(SignInAndRun(), 0);   // the shutdown ends the loop
    EXPECT_EQ(Steps, (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(Seen, (std::vector<TSeen>{
                        Progress(UpdateChecking, Checking),
                        Progress(UpdateAvailable, QString()),
                        Progress(UpdateDownloading, Downloading),
                        Progress(UpdateVerifying, Verifying),
                        Progress(UpdateUnpacking, Unpacking),
                        Progress(UpdateExtractingFile, Extracting),
                        Progress(UpdateExtractingFile, Extracting),
                        Progress(UpdateExtractingFile, Extracting),
                        {UpdateHandOver, Extracting, true, false, false},
                    }));
    EXPECT_EQ(boxes.Boxes(), std::vector<TBox>{Question});
    // The updater was started with the running client's command line while the window
    // was still there, then the window closed.
    EXPECT_EQ(CommandLines, std::vector<std::string>{UpdaterCommandLine()});
    EXPECT_EQ(WindowShownAtHandOver, true);
    EXPECT_FALSE(Form->isVisible());
    EXPECT_EQ(ListTree(StagingDir()), (std::vector<std::string>{"notes/", "notes/说明.txt", "tallowfen"}));
    EXPECT_EQ(ReadFileAt(ClientDir() + "nau"), "new updater");
    EXPECT_TRUE(FileExists(ListFile()));
}

TEST_F(UpdateWindowTest, AFailedCheckHidesThePanelKeepingItsTextAndShowsTheFailure) {
    Serve(std::nullopt);   // 404
    TBoxWatcher boxes(QMessageBox::Yes);
    EXPECT_EQ(SignInAndRun(), 7);
    EXPECT_EQ(Seen, (std::vector<TSeen>{Progress(UpdateChecking, Checking),
                                        {UpdateFailed, Checking, false, true, true}}));
    EXPECT_EQ(boxes.Boxes(), std::vector<TBox>{Failure});
}

TEST_F(UpdateWindowTest, AFailedDownloadAfterYesShowsTheFailure) {
    Serve(Newer);   // no package: 404
    TBoxWatcher boxes(QMessageBox::Yes);
    EXPECT_EQ(SignInAndRun(), 7);
    EXPECT_EQ(Steps, (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(Seen, (std::vector<TSeen>{Progress(UpdateChecking, Checking),
                                        Progress(UpdateAvailable, QString()),
                                        Progress(UpdateDownloading, Downloading),
                                        {UpdateFailed, Downloading, false, true, true}}));
    EXPECT_EQ(boxes.Boxes(), (std::vector<TBox>{Question, Failure}));
    EXPECT_TRUE(CommandLines.empty());
}

TEST_F(UpdateWindowTest, MessagesThatAreNotTheUpdateWorkersChangeNothing) {
    TBoxWatcher boxes(QMessageBox::Yes);
    Panel->SetCaption(QStringLiteral("before"));
    const struct {
        WPARAM wParam;
        LPARAM code;
    } strays[] = {{0, UpdateChecking}, {1, UpdateFailed}, {3, UpdateAvailable}, {2, 9}, {2, 100}, {2, -1}};
    for (const auto& stray : strays) {
        SCOPED_TRACE(testing::Message() << stray.wParam << "/" << stray.code);
        EXPECT_EQ(SendMessage(Form->Handle(), UM_UPDATE_PROCESS, stray.wParam, stray.code), 0);
        EXPECT_EQ(Panel->Caption(), QStringLiteral("before"));
        EXPECT_FALSE(Panel->isHidden());
        EXPECT_FALSE(FocusTimer->isActive());
    }
    // The same codes as the worker's first parameter do act.
    EXPECT_EQ(SendMessage(Form->Handle(), UM_UPDATE_PROCESS, UpdateProcessParam, UpdateUnpacking), 0);
    EXPECT_EQ(Panel->Caption(), Unpacking);
    QCoreApplication::processEvents();
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_TRUE(Steps.empty());
    EXPECT_TRUE(CommandLines.empty());
}
