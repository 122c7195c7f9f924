#pragma once
// The main window as the result-list and hand-off suites drive it: shown offscreen and
// signed in, its message boxes recorded and answered by the test, its download agent
// a test agent that writes down what it is asked, and its detail workers either the
// real ones or recorded starts that the test answers itself. Messages of the workers
// are sent to the window's handle as a worker sends them.
#include "download/DownloadAgent.h"
#include "search/ConstsDefs.h"
#include "search/UnitTypeDefs.h"
#include "ui/MainFormUnit.h"
#include "ui/ResourcePartControl.h"

#include <QMessageBox>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// What the test agents were asked, in order: "create", "add <link>", "commit", "release".
struct TAgentLog {
    std::vector<std::string> Calls;
    // A reason makes that step raise EDownloadAgentError.
    std::string FailCreate;
    std::string FailAdd;
    std::string FailCommit;
};

// A factory of agents that write into `log`.
TDownloadAgentFactory TestAgentFactory(TAgentLog& log);

struct TDetailStart {
    std::int32_t FromType = 0;
    TSearchObjRef Record;
    std::vector<TSearchObjRef> Batch;   // BatchDetailList as it was when the worker started
};

struct THint {
    QString Text;
    QMessageBox::StandardButtons Buttons;
};

class TWindowUnderTest {
public:
    // Real detail workers when `realDetailWorkers`, else recorded starts.
    explicit TWindowUnderTest(bool realDetailWorkers = false);
    ~TWindowUnderTest();

    TMainForm& Form() { return *FForm; }
    const QList<TRPartLayoutGroup*>& Tiles() const { return FForm->ResultPanels(); }
    template <class T = QWidget>
    T* Control(const char* name) const {
        return FForm->findChild<T*>(QString::fromLatin1(name));
    }

    // ---- worker messages, sent as a worker sends them (from the window's thread
    // they run at once) ----
    void SendBatch(const std::vector<TSearchObjRef>& records);
    void SendCode(WPARAM code, LPARAM value = 0);
    void SendDetailReply(WPARAM code, const TSearchObjRef& record, const std::string& status);
    void SendDetailCode(WPARAM code);

    // ---- the user ----
    // A left click pressed and released inside the widget, delivered to it directly
    // (so also to a tile scrolled out of sight).
    static void Click(QWidget* widget);
    void ClickSearch() { Click(Control("SearchButtonPanel")); }
    void ClickDownload(TRPartLayoutGroup* tile);
    void PressEnterInSearchBox();
    // One wheel turn over the list (or over `widget`); 120 is one notch towards the top.
    void Wheel(int delta, QWidget* widget = nullptr);
    void TypeSearchText(const QString& text);

    // ---- what the window showed ----
    std::vector<THint> Hints;
    std::vector<QString> HintTexts() const;
    // The answer to the next questions (Yes/No boxes); OK boxes answer OK.
    QMessageBox::StandardButton QuestionAnswer = QMessageBox::No;
    // Runs while a box is open, as a handler reached from the box's own loop would.
    std::function<void()> WhileHintShown;
    TAgentLog Agents;
    std::vector<TDetailStart> DetailStarts;

    // The tiles that are shown, with their places in the list.
    std::vector<QPoint> ShownTilePlaces() const;

private:
    std::unique_ptr<TMainForm> FForm;
};

// A record as a page worker makes one.
TSearchObjRef NewRecord(const std::u16string& caption, const std::u16string& searchUrl,
                        const std::u16string& size = u"文件大小：1.0 MB");
// `count` records "file<i>.<ext>" with their own addresses "/d/<first + i>.html".
std::vector<TSearchObjRef> NewRecords(int count, const std::u16string& ext = u"rar", int first = 0);

// Resets the state of the current search and the hand-off to how a started program has it.
void ResetSearchState();
