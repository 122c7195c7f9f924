// The main window's download hand-off: a tile's download button and the batch button
// start detail fetches within the limits (3 single fetches in flight, one batch of at
// most 3 tiles, DetailIntervalSeconds after the last reply), and every ed2k link
// obtained goes to the download manager through a download agent.
#include "ui/MainFormUnit.h"

#include "platform/System.h"
#include "platform/TextCodec.h"
#include "search/ConstsDefs.h"
#include "search/SearchThread.h"
#include "settings/UnitGlobalVars.h"
#include "ui/Controls.h"
#include "ui/ResourcePartControl.h"
#include "ui/TileMenu.h"

#include <QLabel>

#include <algorithm>
#include <optional>

namespace {
#ifdef _WIN32
const QString AgentMissingText = QStringLiteral("您本机上尚未安装迅雷软件！");
const QString HandingOverText = QStringLiteral("获取完成,正在启动迅雷...");
#else
const QString AgentMissingText = QStringLiteral("您本机上尚未安装aMule软件！");
const QString HandingOverText = QStringLiteral("获取完成,正在启动aMule...");
#endif
const QString FetchingText = QStringLiteral("正在获取下载地址...");
const QString FetchFailedText = QStringLiteral("获取失败");
const QString FetchDoneText = QStringLiteral("获取完成");
const QString BatchRunningText = QStringLiteral("下载正在进行！请等待任务结束后再试！");

constexpr std::int32_t MaxActiveDetails = 3;
constexpr int MaxCheckedPanels = 3;

bool FetchFailed(const std::string& status) {
    return SameTextAscii(status, std::string_view("E")) || SameTextAscii(status, std::string_view("L"));
}

std::u16string_view View(const QString& text) {
    return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}
}  // namespace

void TMainForm::ConnectDownload() {
    connect(Image7, &TImage::Click, this, &TMainForm::Image7Click);
}

void TMainForm::AttachDownLoadClick(TRPartLayoutGroup* panel) {
    panel->SetOnDownLoadClick([this](QObject* sender, const QString& link) { RPartDownLoadClick(sender, link); });
}

void TMainForm::RPartDownLoadClick(QObject* Sender, QString EMuleAddr) {
    // The tile that was clicked stays alive until this handler is over.
    TListWalk walk(*this);
    lbl_MaxLimitHint->hide();
    // First, so that a known link is not handed over either while 3 fetches run.
    if (ActiveDetailCount >= MaxActiveDetails) {
        lbl_MaxLimitHint->show();
        return;
    }
    auto* panel = qobject_cast<TRPartLayoutGroup*>(Sender);
    if (!EMuleAddr.isEmpty()) {
        HandOverKnownLink(panel, EMuleAddr);
        return;
    }
    if (!DetailIntervalPassed()) return;
    if (panel == nullptr) return;
    panel->SetRStatus(FetchingText);
    // Further clicks on this tile do nothing until the reply.
    panel->SetOnDownLoadClick(nullptr);
    const TSearchObjRef record = panel->RData();
    if (!record) return;
    ++ActiveDetailCount;
    FSingleFetches.push_back({record, CurrentSearchGeneration()});
    try {
        FDetailFetchStarter(1, record);
    } catch (...) {
        // No reply will ever come for this tile.
        --ActiveDetailCount;
        FSingleFetches.pop_back();
        panel->SetRStatus(QString());
        AttachDownLoadClick(panel);
        throw;
    }
}

void TMainForm::HandOverKnownLink(TRPartLayoutGroup* panel, const QString& link) {
    if (panel != nullptr) panel->SetOnDownLoadClick(nullptr);
    std::optional<std::string> failure;
    try {
        const std::unique_ptr<TDownloadAgent> agent = FDownloadAgentFactory();
        agent->AddTask(link.toStdU16String());
        agent->CommitTasks();
    } catch (const std::exception& error) {
        failure = error.what();
    }
    if (panel != nullptr) AttachDownLoadClick(panel);
    if (failure) ShowAgentMissing(*failure);
}

bool TMainForm::DetailIntervalPassed() {
    if (DetailIntervalSeconds < 0) return true;
    // Unsigned: the tick count wraps after 49.7 days.
    const std::uint32_t elapsedSeconds = (GetTickCount() - LastDetailTick) / 1000;
    if (elapsedSeconds >= static_cast<std::uint32_t>(DetailIntervalSeconds)) return true;
    ShowHint(QStringLiteral("下载速度太快！请") + QString::number(DetailIntervalSeconds) + QStringLiteral("秒后重试！"));
    return false;
}

void TMainForm::Image7Click() {
    if (BatchDownloadRunning) {
        ShowHint(BatchRunningText);
        return;
    }
    if (!DetailIntervalPassed()) return;
    BatchDownloadRunning = true;
    lbl_MaxLimitHint->hide();
    if (IsCheckedOverLimit()) {
        lbl_MaxLimitHint->show();
        BatchDownloadRunning = false;
        return;
    }
    bool needFetch = false;
    bool queued = false;
    ClearBatchDetailList();
    QList<TRPartLayoutGroup*> marked;
    std::optional<std::string> failure;
    std::unique_ptr<TDownloadAgent> agent;
    try {
        for (TRPartLayoutGroup* panel : FRPartList) {
            if (!panel->RChecked()) continue;
            if (panel->EMuleAddr().isEmpty()) {
                const TSearchObjRef record = panel->RData();
                // A tile whose own fetch is under way gets its link from that one: two
                // workers must never write the same record.
                if (!record || SingleFetchRunning(record.get())) continue;
                panel->SetOnDownLoadClick(nullptr);
                panel->SetRStatus(FetchingText);
                BatchDetailList.push_back(record);
                marked.append(panel);
                needFetch = true;
            } else {
                if (!agent) agent = FDownloadAgentFactory();
                // Links known before the first tile to fetch are queued on this agent
                // and dropped with it; all of them go together once the fetches end.
                if (!needFetch) agent->AddTask(panel->EMuleAddr().toStdU16String());
                queued = true;
            }
        }
    } catch (const std::exception& error) {
        failure = error.what();
    }
    try {
        if (queued && !needFetch && agent) agent->CommitTasks();
    } catch (const std::exception& error) {
        failure = error.what();
    }
    agent.reset();
    if (!failure) {
        try {
            // Also over an empty list: the worker then closes the batch at once.
            FDetailFetchStarter(2, nullptr);
        } catch (const std::exception& error) {
            failure = error.what();
        }
    }
    if (!failure) return;
    // No worker runs for this batch: the tiles marked for it go back to how they were.
    for (TRPartLayoutGroup* panel : marked) {
        panel->SetRStatus(QString());
        AttachDownLoadClick(panel);
    }
    ClearBatchDetailList();
    BatchDownloadRunning = false;
    ShowAgentMissing(*failure);
}

void TMainForm::UMGetSingleDetail(WPARAM code, LPARAM value) {
    switch (code) {
    case DetailSingleReply:
        SingleDetailReply(*reinterpret_cast<const TThreadMessageData*>(value));
        break;
    case DetailBatchReply:
        BatchDetailReply(*reinterpret_cast<const TThreadMessageData*>(value));
        break;
    case DetailBatchDone:
        BatchDetailDone();
        break;
    case DetailBatchEmpty:
        BatchDownloadRunning = false;
        LastDetailTick = GetTickCount();
        break;
    default:
        break;
    }
}

void TMainForm::SingleDetailReply(const TThreadMessageData& reply) {
    LastDetailTick = GetTickCount();
    const auto running = std::find_if(FSingleFetches.begin(), FSingleFetches.end(),
                                      [&reply](const TSingleFetch& fetch) { return fetch.Record == reply.ResultObject; });
    if (running != FSingleFetches.end()) {
        // A new search set the count to 0 without the fetches of the list before it:
        // their late replies must not free places that the new list's fetches hold.
        if (running->Generation == CurrentSearchGeneration()) --ActiveDetailCount;
        FSingleFetches.erase(running);
    }
    if (!reply.ResultObject) return;
    const bool copyOnly = TakeCopyRequest(reply.ResultObject);
    TRPartLayoutGroup* panel = FindRPartBySearchUrl(reply.ResultObject->SearchUrl);
    // None when a new search has replaced the list.
    if (panel == nullptr) return;
    AttachDownLoadClick(panel);
    if (FetchFailed(reply.ResultData)) {
        panel->SetEMuleAddr(QString());
        panel->SetRStatus(FetchFailedText);
        return;
    }
    const std::u16string link = reply.ResultObject->eMuleAddr;
    panel->SetEMuleAddr(QString::fromStdU16String(link));
    if (copyOnly) {
        // Fetched for the tile menu's copy: the link goes to the clipboard, not to the
        // download manager; a download click later hands it over at once.
        CopyTextToClipboard(QString::fromStdU16String(link));
        panel->SetRStatus(FetchDoneText);
        return;
    }
    panel->SetRStatus(HandingOverText);
    LastDetailTick = GetTickCount();
    std::optional<std::string> failure;
    try {
        const std::unique_ptr<TDownloadAgent> agent = FDownloadAgentFactory();
        agent->AddTask(link);
        agent->CommitTasks();
        panel->SetRStatus(FetchDoneText);
    } catch (const std::exception& error) {
        // The link stays on the tile: the next click hands it over without a fetch.
        failure = error.what();
    }
    if (failure) ShowAgentMissing(*failure);
}

void TMainForm::BatchDetailReply(const TThreadMessageData& reply) {
    if (!reply.ResultObject) return;
    TRPartLayoutGroup* panel = FindRPartBySearchUrl(reply.ResultObject->SearchUrl);
    // A tile unchecked meanwhile is no longer part of the batch.
    if (panel == nullptr || !panel->RChecked()) return;
    AttachDownLoadClick(panel);
    const std::u16string link = reply.ResultObject->eMuleAddr;
    if (const TSearchObjRef own = panel->RData()) own->eMuleAddr = link;
    panel->SetEMuleAddr(QString::fromStdU16String(link));
    if (FetchFailed(reply.ResultData)) {
        panel->SetRStatus(FetchFailedText);
        panel->SetEMuleAddr(QString());
    } else {
        panel->SetRStatus(FetchDoneText);
    }
}

void TMainForm::BatchDetailDone() {
    BatchDownloadRunning = false;
    LastDetailTick = GetTickCount();
    std::optional<std::string> failure;
    try {
        std::unique_ptr<TDownloadAgent> agent;
        for (TRPartLayoutGroup* panel : FRPartList) {
            if (!panel->RChecked() || panel->EMuleAddr().isEmpty()) continue;
            if (!agent) agent = FDownloadAgentFactory();
            const TSearchObjRef record = panel->RData();
            agent->AddTask(record ? record->eMuleAddr : panel->EMuleAddr().toStdU16String());
            AttachDownLoadClick(panel);
        }
        if (agent) agent->CommitTasks();
    } catch (const std::exception& error) {
        failure = error.what();
    }
    if (failure) ShowAgentMissing(*failure);
}

TRPartLayoutGroup* TMainForm::FindRPartBySearchUrl(const std::u16string& url) const {
    for (TRPartLayoutGroup* panel : FRPartList)
        if (SameTextAscii(View(panel->RSearchUrl()), url)) return panel;
    return nullptr;
}

bool TMainForm::IsCheckedOverLimit() const {
    const auto checked = std::count_if(FRPartList.begin(), FRPartList.end(),
                                       [](const TRPartLayoutGroup* panel) { return panel->RChecked(); });
    return checked > MaxCheckedPanels;
}

void TMainForm::ClearBatchDetailList() { BatchDetailList.clear(); }

bool TMainForm::SingleFetchRunning(const TSearchObj* record) const {
    return std::any_of(FSingleFetches.begin(), FSingleFetches.end(),
                       [record](const TSingleFetch& running) { return running.Record.get() == record; });
}

void TMainForm::ShowAgentMissing(const std::string& reason) {
    // The agent says why, in words the user can act on.
    ShowHint(AgentMissingText + QLatin1Char('\n') + QString::fromUtf8(reason));
}

void TMainForm::StartDetailWorker(std::int32_t fromType, const TSearchObjRef& record) {
    auto* worker = new TKestavoSearchDetailThread();
    worker->SetFromType(fromType);
    if (record) {
        worker->SetSearchObject(record);
        worker->SetSearchUrl(UnicodeToAnsi(record->SearchUrl));
        worker->SetKeyWords(record->KeyWords);
        worker->SetReferer(record->Referer);
    }
    worker->SetOnLog(nullptr);
    worker->SetOnFinish(nullptr);
    worker->SetMainHandle(Handle());
    try {
        worker->Resume();
    } catch (...) {
        delete worker;   // never started, so it cannot free itself
        throw;
    }
}
