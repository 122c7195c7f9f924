// The main window's result list: starting a search, turning the page workers' batches
// into tiles, the loading panel and the count, the two-column layout, the category
// filter, checking all tiles, and paging on when the list is scrolled to its end.
#include "ui/MainFormUnit.h"

#include "search/ConstsDefs.h"
#include "search/SearchStart.h"
#include "settings/UnitGlobalVars.h"
#include "ui/Controls.h"
#include "ui/EventPump.h"
#include "ui/ResourcePartControl.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <limits>
#include <utility>

namespace {
constexpr int TileWidth = 284;
constexpr int TileHeight = 65;
constexpr int FirstColumnLeft = 5;
constexpr int FirstRowTop = 10;
constexpr int ColumnGap = 25;
constexpr int EnterKey = 13;

const QString CountFormat = QStringLiteral("共搜索到%s个资源");
const QString EmptySearchText = QStringLiteral("请填写搜索内容！");
const QString SearchFailedText = QStringLiteral("搜索出现错误！请重新搜索！");
const QString NothingFoundText = QStringLiteral("尚未搜索到资源请换关键字重新搜索！");
const QString NextPageQuestion = QStringLiteral("是否继续搜索下一页？");

// The category buttons, in their order on the side panel.
enum TCategory { CategoryAll, CategoryVideo, CategoryMusic, CategoryOthers, NoCategory };

bool PassesCategory(const TRPartLayoutGroup& tile, int category) {
    switch (category) {
    case CategoryVideo:
        return tile.RFileType() == RFTVideo;
    case CategoryMusic:
        return tile.RFileType() == RFTMusic;
    case CategoryOthers:
        return tile.RFileType() == RFTDefault;
    default:
        return true;
    }
}

// The format with one string argument: the first "%s" takes it. A text without one
// (the count label after its first count) stays as it is.
QString FormatOneString(const QString& format, const QString& argument) {
    const qsizetype at = format.indexOf(QStringLiteral("%s"));
    if (at < 0) return format;
    QString text = format;
    return text.replace(at, 2, argument);
}

void SetTextAndFit(QLabel* label, const QString& text) {
    label->setText(text);
    label->adjustSize();
}
}  // namespace

TMainForm::TListWalk::~TListWalk() {
    if (--FForm.FListWalks > 0) return;
    // Posted now, they are destroyed once control is back in the loop below every
    // handler that may still hold one of them.
    for (TRPartLayoutGroup* tile : std::exchange(FForm.FDoomedTiles, {})) tile->deleteLater();
}

void TMainForm::ConnectResultList() {
    AttachSearchButtonClick();
    connect(SearchButtonPanel, &TPanel::Click, this, [this] {
        if (FSearchButtonClickAttached) SearchButtonPanelClick();
    });
    SearchEdit->installEventFilter(this);
    TImage* categoryButtons[] = {Image1, Image2, Image3, Image4};
    for (int category = CategoryAll; category <= CategoryOthers; ++category)
        connect(categoryButtons[category], &TImage::Click, this, [this, category] { FilterByCategory(category); });
    connect(Image5, &TImage::Click, this, &TMainForm::Image5Click);
    connect(Image6, &TImage::Click, this, &TMainForm::Image6Click);
    // The list scrolls by the window's own wheel rule wherever the pointer is on it.
    ScrollBox1->viewport()->installEventFilter(this);
    ScrollBox1->verticalScrollBar()->installEventFilter(this);
    ScrollBox1->installEventFilter(this);
    FScrollBox1ResizeAttached = true;
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == SearchEdit && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // The key goes on to the box unchanged.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) SearchEditKeyPress(EnterKey);
        return false;
    }
    if (event->type() == QEvent::Wheel &&
        (watched == ScrollBox1->viewport() || watched == ScrollBox1->verticalScrollBar())) {
        wheelEvent(static_cast<QWheelEvent*>(event));
        return true;
    }
    if (watched == ScrollBox1 && event->type() == QEvent::Resize && FScrollBox1ResizeAttached) ScrollBox1Resize();
    return QWidget::eventFilter(watched, event);
}

void TMainForm::wheelEvent(QWheelEvent* event) {
    event->accept();
    // A sideways wheel is not the list's.
    const int delta = event->angleDelta().y();
    if (delta != 0) DoMouseWheel(delta);
}

void TMainForm::SearchEditKeyPress(int key) {
    if (key == EnterKey && FSearchButtonClickAttached) SearchButtonPanelClick();
}

bool TMainForm::EnvironmentCheck() const {
    // A search reports only through the window's handle: without one nothing would
    // ever show its results.
    return FMessages && IsWindow(Handle());
}

void TMainForm::AttachSearchButtonClick() { FSearchButtonClickAttached = true; }

void TMainForm::DetachSearchButtonClick() { FSearchButtonClickAttached = false; }

void TMainForm::EnableSearchAgain() {
    SearchButtonPanel->setEnabled(true);
    AttachSearchButtonClick();
}

void TMainForm::SearchButtonPanelClick() {
    if (!EnvironmentCheck()) return;
    if (!IsLoggedIn) return;
    // Tested before trimming: a text of blanks searches with an empty keyword.
    const QString text = SearchEdit->text();
    if (text.isEmpty()) {
        ShowHint(EmptySearchText);
        return;
    }
    ProgressBar1->setValue(0);
    ProgressBar1->setMaximum(0);
    ShowLoadingPanel();
    ClearResultPanels();
    SearchButtonPanel->setEnabled(false);
    lbl_MaxLimitHint->hide();
    Lbl_SearchResult->hide();
    SetTextAndFit(Lbl_SearchResult, CountFormat);
    DetachSearchButtonClick();
    try {
        // The counters, the previous records and the first-page worker.
        StartSearch(text.toStdU16String(), Handle());
    } catch (...) {
        // No worker will ever end this search: the window must not wait for one.
        pnl_LoadRPart->hide();
        EnableSearchAgain();
        throw;
    }
    ShowCategory(NoCategory);
}

void TMainForm::UMThreadOver(WPARAM code, LPARAM value) {
    switch (code) {
    case ThreadOverPage:
        AddBatchPanels(*reinterpret_cast<TThreadMessageData*>(value));
        break;
    case ThreadOverDone: {
        const std::uint32_t generation = FListGeneration;
        ScrollBox1->hide();
        ScrollResetAndLayout();
        // A search started while the tiles were placed has the window to itself.
        if (generation != FListGeneration) break;
        pnl_LoadRPart->hide();
        ScrollBox1->show();
        EnableSearchAgain();
        break;
    }
    case ThreadOverProgress: {
        ScrollBox1->hide();
        // A maximum below 0 has nothing to count towards.
        const LPARAM maximum = std::clamp<LPARAM>(value, 0, std::numeric_limits<int>::max());
        ProgressBar1->setValue(0);
        ProgressBar1->setMaximum(static_cast<int>(maximum));
        pnl_LoadRPart->show();
        SetTextAndFit(Lbl_SearchResult, FormatOneString(Lbl_SearchResult->text(), QString::number(TotalResultCount.load())));
        Lbl_SearchResult->show();
        break;
    }
    case ThreadOverFailed: {
        ShowHint(SearchFailedText);
        pnl_LoadRPart->hide();
        // The tiles delivered before the error stay, and stay in sight.
        if (ScrollBox1->isHidden()) {
            const std::uint32_t generation = FListGeneration;
            ScrollResetAndLayout();
            if (generation != FListGeneration) break;
            ScrollBox1->show();
        }
        EnableSearchAgain();
        break;
    }
    case ThreadOverNothing:
        ShowHint(NothingFoundText);
        pnl_LoadRPart->hide();
        EnableSearchAgain();
        break;
    default:
        break;
    }
}

void TMainForm::AddBatchPanels(TThreadMessageData& message) {
    // The batch list passes to the window with the message; the records stay the
    // result list's.
    const std::unique_ptr<TSearchObjList> batch = std::move(message.ResultObjects);
    if (!batch) return;
    TListWalk walk(*this);
    const std::uint32_t generation = FListGeneration;
    TEventPump pump;
    auto locked = batch->LockList();
    for (const TSearchObjRef& record : locked.Items()) {
        ProgressBar1->setValue(ProgressBar1->value() + 1);
        auto* tile = new TRPartLayoutGroup(ScrollBox1Content);
        FRPartList.append(tile);
        const QString caption = QString::fromStdU16String(record->Caption);
        tile->SetRCaption(caption);
        tile->SetRExt(caption);
        tile->SetRSize(QString::fromStdU16String(record->Size));
        tile->SetRStatus(QString());
        tile->SetEMuleAddr(QString());
        AttachDownLoadClick(tile);
        tile->SetRSearchUrl(QString::fromStdU16String(record->SearchUrl));
        tile->SetRData(record);
        pump.LetPendingRun();
        // A search started meanwhile has cleared the list: the rest of this batch
        // belongs to the one before.
        if (generation != FListGeneration) break;
    }
}

void TMainForm::LayoutResultPanels() {
    TListWalk walk(*this);
    const std::uint32_t listGeneration = FListGeneration;
    const std::uint32_t layoutGeneration = ++FLayoutGeneration;
    TEventPump pump;
    int x = FirstColumnLeft;
    int y = FirstRowTop;
    int right = 0;
    int bottom = 0;
    for (qsizetype i = 0; i < FRPartList.size(); ++i) {
        TRPartLayoutGroup* tile = FRPartList[i];
        if (!tile->FilterStatus()) {
            // Out of the list: a hidden tile takes no room in the scroll range.
            tile->hide();
            continue;
        }
        tile->show();
        tile->resize(TileWidth, TileHeight);
        if (ScrollBox1->width() < x + tile->width()) {
            x = FirstColumnLeft;
            y += tile->height();
        }
        tile->move(x, y);
        right = std::max(right, x + tile->width());
        bottom = y + tile->height();
        const int advance = tile->width() + ColumnGap;
        if (pump.Due()) {
            ScrollBox1Content->resize(right, bottom);
            pump.Run();
            // Cleared, or laid out again by a handler that ran meanwhile.
            if (listGeneration != FListGeneration || layoutGeneration != FLayoutGeneration) return;
        }
        x += advance;
    }
    ScrollBox1Content->resize(right, bottom);
}

void TMainForm::ScrollResetAndLayout() {
    // To the top, the tiles placed, the range following them, and to the top again.
    QScrollBar* bar = ScrollBox1->verticalScrollBar();
    bar->setValue(0);
    LayoutResultPanels();
    bar->setValue(0);
}

void TMainForm::ClearResultPanels() {
    FScrollBox1ResizeAttached = false;
    ++FListGeneration;
    const QList<TRPartLayoutGroup*> tiles = std::exchange(FRPartList, {});
    if (FListWalks > 0) {
        for (TRPartLayoutGroup* tile : tiles) {
            tile->hide();
            FDoomedTiles.append(tile);
        }
    } else {
        qDeleteAll(tiles);
    }
    ScrollBox1Content->resize(0, 0);
    FScrollBox1ResizeAttached = true;
}

void TMainForm::ShowLoadingPanel() { pnl_LoadRPart->show(); }

void TMainForm::ShowCategory(int selected) {
    const struct {
        TImage* Button;
        const QPixmap& Normal;
        const QPixmap& Selected;
    } looks[] = {
        {Image1, RightPanelButtonAllBitmap, RightPanelButtonAllBitmap2},
        {Image2, RightPanelButtonVideoBitmap, RightPanelButtonVideoBitmap2},
        {Image3, RightPanelButtonMusicBitmap, RightPanelButtonMusicBitmap2},
        {Image4, RightPanelButtonOthersBitmap, RightPanelButtonOthersBitmap2},
    };
    for (int category = CategoryAll; category <= CategoryOthers; ++category) {
        const auto& look = looks[category];
        look.Button->setPixmap(category == selected ? look.Selected : look.Normal);
    }
}

void TMainForm::FilterByCategory(int category) {
    // Not while a first pass runs.
    if (!SearchButtonPanel->isEnabled()) return;
    const std::uint32_t generation = FListGeneration;
    for (TRPartLayoutGroup* tile : FRPartList) tile->SetFilterStatus(PassesCategory(*tile, category));
    ScrollResetAndLayout();
    // A search started while the tiles were placed has shown every button unselected.
    if (generation == FListGeneration) ShowCategory(category);
}

void TMainForm::Image5Click() {
    for (TRPartLayoutGroup* tile : FRPartList) tile->SetRChecked(true);
}

void TMainForm::Image6Click() {
    for (TRPartLayoutGroup* tile : FRPartList) tile->SetRChecked(false);
}

void TMainForm::DoMouseWheel(int wheelDelta) {
    QScrollBar* bar = ScrollBox1->verticalScrollBar();
    bar->setValue(bar->value() - wheelDelta);
    if (PagingBusy.load()) return;
    // Exactly at the end of the list; a list shorter than the box has no end to reach.
    const bool atEnd = ScrollBox1Content->height() - ScrollBox1->height() == bar->value();
    if (!atEnd || TotalResultCount.load() == FRPartList.size()) return;
    if (ShowHint(NextPageQuestion, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) return;
    StartPaging(SearchEdit->text().toStdU16String(), Handle());
}

void TMainForm::ScrollBox1Resize() { LayoutResultPanels(); }
