/*
 * Drives the main window in tests through hooks the form offers: the constructor puts in a
 * recording hint box, a logging test agent, optionally recorded detail starts and a no-op update
 * starter, then signs in through a dialog that accepts itself. The Send helpers hand worker
 * messages straight to the form's handle, and Click and Wheel build input events by hand.
 * NewRecord, NewRecords and ResetSearchState build records and put the shared search globals back
 * to their starting values between tests.
 */
#include "WindowUnderTest.h"

#include "platform/TextCodec.h"
#include "settings/UnitGlobalVars.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>

namespace {
// Each add and commit is logged in the shared TAgentLog, but a non-empty Fail reason raises
// EDownloadAgentError before logging, so a failed step leaves no entry; the destructor logs
// release, which marks when the window drops the agent.
class TTestAgent final : public TDownloadAgent {
public:
    explicit TTestAgent(TAgentLog& log) : FLog(log) {}
    ~TTestAgent() override { FLog.Calls.push_back("release"); }
    void AddTask(const std::u16string& link) override {
        if (!FLog.FailAdd.empty()) throw EDownloadAgentError(FLog.FailAdd);
        FLog.Calls.push_back("add " + Utf16ToUtf8(link));
        ++FQueued;
    }
    std::size_t CommitTasks() override {
        if (!FLog.FailCommit.empty()) throw EDownloadAgentError(FLog.FailCommit);
        FLog.Calls.push_back("commit");
        // Answers the number of adds since the last commit and restarts the count: two adds then a
        // commit give 2, and a second commit right after gives 0.
        return std::exchange(FQueued, 0);
    }
    std::string Via() const override { return "test"; }

private:
    TAgentLog& FLog;
    std::size_t FQueued = 0;
};

// Signs in at once: accepts as soon as the deferred login shows it.
class TAcceptingDialog : public QDialog {
protected:
    void showEvent(QShowEvent* event) override {
        QDialog::showEvent(event);
        // A zero timer holds the accept back until after showEvent has returned, so the dialog
        // closes only once its show is complete.
        QTimer::singleShot(0, this, &QDialog::accept);
    }
};
}  // namespace

// The log is captured by reference and must outlive the factory and its agents; Agents is a
// member, and the destructor drops the form first.
TDownloadAgentFactory TestAgentFactory(TAgentLog& log) {
    return [&log]() -> std::unique_ptr<TDownloadAgent> {
        if (!log.FailCreate.empty()) throw EDownloadAgentError(log.FailCreate);
        log.Calls.push_back("create");
        return std::make_unique<TTestAgent>(log);
    };
}

TWindowUnderTest::TWindowUnderTest(bool realDetailWorkers) : FForm(std::make_unique<TMainForm>()) {
    std::string folder = (std::filesystem::temp_directory_path() / "tallowfen-window-XXXXXX").string();
    EXPECT_NE(mkdtemp(folder.data()), nullptr);
    FSearchHistoryFolder = folder;
    FSearchHistoryFile = folder + "/config.xml";
    FForm->SetSearchHistoryFile(FSearchHistoryFile);
    // Each box is recorded; WhileHintShown is cleared before it runs, so it runs once even if it
    // opens another box; only boxes offering Yes get QuestionAnswer, and all others answer Ok.
    FForm->SetHintBox([this](const QString& text, QMessageBox::StandardButtons buttons) {
        Hints.push_back({text, buttons});
        if (WhileHintShown) std::exchange(WhileHintShown, nullptr)();
        return buttons.testFlag(QMessageBox::Yes) ? QuestionAnswer : QMessageBox::Ok;
    });
    FForm->SetDownloadAgentFactory(TestAgentFactory(Agents));
    if (!realDetailWorkers) {
        FForm->SetDetailFetchStarter([this](std::int32_t fromType, const TSearchObjRef& record) {
            // BatchDetailList is copied, so the record keeps the list as it was at this start.
            DetailStarts.push_back({fromType, record, BatchDetailList});
        });
    }
    // The update check that signing in starts is not these tests' concern.
    FForm->SetUpdateWorkerStarter([](HWND, std::int32_t) {});
    // The dialog lives only in this constructor, so the form's pointer to it is cleared again
    // before returning; up to ten seconds are allowed for signing in to enable the form.
    TAcceptingDialog dialog;
    FForm->SetLoginDialog(&dialog);
    FForm->show();
    EXPECT_TRUE(QTest::qWaitFor([this] { return FForm->isEnabled(); }, 10000));
    FForm->SetLoginDialog(nullptr);
    IsLoggedIn = true;
}

TWindowUnderTest::~TWindowUnderTest() {
    FForm.reset();
    // The tiles of lists cleared while something held them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    std::error_code ignored;
    std::filesystem::remove_all(FSearchHistoryFolder, ignored);
}

void TWindowUnderTest::SendBatch(const std::vector<TSearchObjRef>& records) {
    TThreadMessageData data;
    data.ResultObjects = std::make_unique<TSearchObjList>();
    for (const TSearchObjRef& record : records) data.ResultObjects->Add(record);
    // The data stays in this frame; passing its address works only because the message is handled
    // before SendMessage returns.
    SendMessage(FForm->Handle(), UM_THREAD_OVER, ThreadOverPage, reinterpret_cast<LPARAM>(&data));
}

void TWindowUnderTest::SendCode(WPARAM code, LPARAM value) {
    SendMessage(FForm->Handle(), UM_THREAD_OVER, code, value);
}

void TWindowUnderTest::SendDetailReply(WPARAM code, const TSearchObjRef& record, const std::string& status) {
    TThreadMessageData data;
    data.ResultData = status;
    data.ResultObject = record;
    SendMessage(FForm->Handle(), UM_GET_SINGLE_DETAIL, code, reinterpret_cast<LPARAM>(&data));
}

void TWindowUnderTest::SendDetailCode(WPARAM code) {
    SendMessage(FForm->Handle(), UM_GET_SINGLE_DETAIL, code, 0);
}

void TWindowUnderTest::Click(QWidget* widget) {
    ASSERT_NE(widget, nullptr);
    const QPointF inside(widget->width() / 2.0, widget->height() / 2.0);
    const QPointF global = widget->mapToGlobal(inside);
    QMouseEvent press(QEvent::MouseButtonPress, inside, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    // The release carries NoButton, because no button is held once it is released.
    QMouseEvent release(QEvent::MouseButtonRelease, inside, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

void TWindowUnderTest::ClickDownload(TRPartLayoutGroup* tile) {
    Click(tile->findChild<QWidget*>(QStringLiteral("FBottomRightPanel")));
}

void TWindowUnderTest::PressEnterInSearchBox() {
    QTest::keyClick(Control("SearchEdit"), Qt::Key_Return);
}

void TWindowUnderTest::Wheel(int delta, QWidget* widget) {
    // Without a widget, the turn goes to the list's viewport; for example, Wheel(-120) is one
    // notch towards the bottom.
    QWidget* target = widget != nullptr ? widget : Control<QScrollArea>("ScrollBox1")->viewport();
    const QPointF inside(target->width() / 2.0, target->height() / 2.0);
    QWheelEvent wheel(inside, target->mapToGlobal(inside), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // As from the window system (delivered as QTest delivers its key events): a widget
    // that does not take it passes it on to its parent.
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    QCoreApplication::instance()->notify(target, &wheel);
}

void TWindowUnderTest::TypeSearchText(const QString& text) {
    Control<QLineEdit>("SearchEdit")->setText(text);
}

std::vector<QString> TWindowUnderTest::HintTexts() const {
    std::vector<QString> texts;
    for (const THint& hint : Hints) texts.push_back(hint.Text);
    return texts;
}

std::vector<QPoint> TWindowUnderTest::ShownTilePlaces() const {
    std::vector<QPoint> places;
    for (const TRPartLayoutGroup* tile : Tiles())
        if (!tile->isHidden()) places.push_back(tile->pos());
    return places;
}

TSearchObjRef NewRecord(const std::u16string& caption, const std::u16string& searchUrl, const std::u16string& size) {
    auto record = std::make_shared<TSearchObj>();
    record->KeyWords = u"test";
    record->Caption = caption;
    record->SearchUrl = searchUrl;
    record->Referer = u"http://127.0.0.1/s.php?w=test&order=0&page=1";
    record->Size = size;
    return record;
}

// Numbers run from first: a count of 2 with ext avi and first 5 gives file5.avi at /d/5.html and
// file6.avi at /d/6.html.
std::vector<TSearchObjRef> NewRecords(int count, const std::u16string& ext, int first) {
    std::vector<TSearchObjRef> records;
    for (int i = first; i < first + count; ++i) {
        const std::u16string number = Utf8ToUtf16(std::to_string(i));
        records.push_back(NewRecord(u"file" + number + u"." + ext, u"/d/" + number + u".html"));
    }
    return records;
}

void ResetSearchState() {
    TotalResultCount = 0;
    PageCount = 0;
    CurrentPage = 1;
    FetchPassCount = 0;
    PagingBusy = false;
    ActiveDetailCount = 0;
    BatchDownloadRunning = false;
    // Suites that need another interval set it after this call, as the end-to-end suites set -1.
    DetailIntervalSeconds = 15;
    BatchDetailList.clear();
    ClearSearchResults();
}
