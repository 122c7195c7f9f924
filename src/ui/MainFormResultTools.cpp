// The main window's tools for a long result list, on the side panel under the
// category buttons and in a tile's menu: the filter text and the order (they decide
// only which tiles the layout shows and where), the count of tiles shown, the recent
// searches, and copying links or opening a detail page from a tile.
#include "ui/MainFormUnit.h"

#include "common/FunLib.h"
#include "platform/System.h"
#include "platform/TextCodec.h"
#include "settings/UnitGlobalVars.h"
#include "ui/Controls.h"
#include "ui/ResourcePartControl.h"
#include "ui/ResultToolsPanel.h"
#include "ui/TileMenu.h"

#include <QContextMenuEvent>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QShortcut>

#include <algorithm>

namespace {
const QString DetailPageFailedText = QStringLiteral("无法打开详情页！请检查是否已设置默认浏览器。");

// The tile `widget` belongs to, or none.
TRPartLayoutGroup* TileOf(QWidget* widget) {
    for (; widget != nullptr; widget = widget->parentWidget())
        if (auto* tile = qobject_cast<TRPartLayoutGroup*>(widget)) return tile;
    return nullptr;
}
}  // namespace

void TMainForm::CreateResultTools() {
    FResultTools = new TResultToolsPanel(pnl_RightClient);
    connect(FResultTools, &TResultToolsPanel::FilterChanged, this, &TMainForm::ResultFilterChanged);
    connect(FResultTools, &TResultToolsPanel::OrderChanged, this, &TMainForm::ResultOrderChanged);
    // Queued: the search it starts rebuilds the list that was clicked.
    connect(FResultTools, &TResultToolsPanel::RecentSearchChosen, this, &TMainForm::RecentSearchClick,
            Qt::QueuedConnection);
    auto* focusFilter = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
    connect(focusFilter, &QShortcut::activated, FResultTools, &TResultToolsPanel::FocusFilter);
    auto* focusSearch = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), this);
    connect(focusSearch, &QShortcut::activated, this, [this] {
        SearchEdit->setFocus(Qt::ShortcutFocusReason);
        SearchEdit->selectAll();
    });
    // A right click on a tile reaches the list's content once the tile's parts let it pass.
    ScrollBox1Content->installEventFilter(this);
    FWebPageOpener = OpenWebPage;
    SetSearchHistoryFile(SearchHistoryFileName());
}

void TMainForm::SetSearchHistoryFile(std::string fileName) {
    FSearchHistoryFile = std::move(fileName);
    FSearchHistory = TSearchHistory(ReadSearchHistory(FSearchHistoryFile));
    FResultTools->SetRecentSearches(FSearchHistory.Keywords());
}

void TMainForm::ResultFilterChanged(const QString& text) {
    if (FListView.SetFilterText(text)) ScrollResetAndLayout();
}

void TMainForm::ResultOrderChanged(TResultOrder order) {
    if (FListView.SetOrder(order)) ScrollResetAndLayout();
}

void TMainForm::UpdateResultCount() {
    FResultTools->SetCount(FListView.CountShown(FRPartList), static_cast<int>(FRPartList.size()));
}

void TMainForm::RecentSearchClick(const QString& keyword) {
    // While a first pass runs the search button does nothing, and the box keeps the
    // keyword the pass and its paging belong to.
    if (!FSearchButtonClickAttached) return;
    SearchEdit->setText(keyword);
    SearchButtonPanelClick();
}

void TMainForm::RecordSearch(const QString& text) {
    if (!FSearchHistory.Add(text.toStdU16String())) return;
    FResultTools->SetRecentSearches(FSearchHistory.Keywords());
    try {
        WriteSearchHistory(FSearchHistoryFile, FSearchHistory.Keywords());
    } catch (const std::exception& error) {
        // A folder the program may not write to keeps the list for this run only.
        WriteLogLine(u"E1", UnicodeToAnsi(Utf8ToUtf16(error.what())));
    }
}

bool TMainForm::TileMenuEvent(QEvent* event) {
    auto* menuEvent = static_cast<QContextMenuEvent*>(event);
    TRPartLayoutGroup* tile = TileOf(ScrollBox1Content->childAt(menuEvent->pos()));
    if (tile == nullptr || !FRPartList.contains(tile)) return false;
    const int checked = static_cast<int>(std::count_if(FRPartList.begin(), FRPartList.end(),
                                                       [](const TRPartLayoutGroup* t) { return t->RChecked(); }));
    // The tile may go with its list before an entry is chosen: the entries find it again.
    const QPointer<TRPartLayoutGroup> target(tile);
    auto withTile = [this, target](void (TMainForm::*action)(TRPartLayoutGroup*)) {
        return [this, target, action] {
            if (target && FRPartList.contains(target.data())) (this->*action)(target.data());
        };
    };
    PopUpTileMenu(this, menuEvent->globalPos(), checked,
                  {withTile(&TMainForm::CopyTileLink), withTile(&TMainForm::OpenTileDetailPage),
                   withTile(&TMainForm::DownloadTile), [this] { CopyCheckedLinks(); }});
    return true;
}

void TMainForm::CopyTileLink(TRPartLayoutGroup* tile) {
    if (!tile->EMuleAddr().isEmpty()) {
        CopyTextToClipboard(tile->EMuleAddr());
        return;
    }
    // A pending fetch of this tile: its reply will do.
    if (!tile->OnDownLoadClick()) return;
    const TSearchObjRef record = tile->RData();
    RPartDownLoadClick(tile, QString());
    // Started only when the limits and the interval let it.
    if (record && SingleFetchRunning(record.get())) FCopyRequests.push_back(record);
}

bool TMainForm::TakeCopyRequest(const TSearchObjRef& record) {
    const auto request = std::find(FCopyRequests.begin(), FCopyRequests.end(), record);
    if (request == FCopyRequests.end()) return false;
    FCopyRequests.erase(request);
    return true;
}

void TMainForm::OpenTileDetailPage(TRPartLayoutGroup* tile) {
    const QString address = DetailPageAddress(tile->RSearchUrl(), QString::fromStdU16String(SiteRootUrl));
    if (!FWebPageOpener(address.toStdString())) ShowHint(DetailPageFailedText);
}

void TMainForm::DownloadTile(TRPartLayoutGroup* tile) {
    // As the tile's arrow: nothing while its handler is detached.
    // A copy: the handler detaches itself from the tile while it runs.
    if (const TOnDownloadClick click = tile->OnDownLoadClick()) click(tile, tile->EMuleAddr());
}

void TMainForm::CopyCheckedLinks() {
    std::vector<QString> links;
    for (const TRPartLayoutGroup* tile : FRPartList)
        if (tile->RChecked()) links.push_back(tile->EMuleAddr());
    const QString text = JoinKnownLinks(links);
    if (!text.isEmpty()) CopyTextToClipboard(text);
}
