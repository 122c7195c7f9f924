#pragma once
// The main window: borderless and skinned. It paints its skin bitmaps itself, and
// every panel on it shows that painting through; it is dragged by its caption strip
// and has its own minimise and close glyphs. Workers reach it through its message
// handle. It runs the searches and shows their results as tiles in two columns
// (MainFormResultList.cpp), filters, orders and counts them from the side panel and
// offers a menu per tile (MainFormResultTools.cpp), hands the tiles' ed2k links to the
// download manager (MainFormDownload.cpp), and shows the progress of the self-update and hands over to
// the updater (MainFormUpdate.cpp).
#include "download/DownloadAgent.h"
#include "platform/Messages.h"
#include "search/ResultOrder.h"
#include "search/UnitTypeDefs.h"
#include "settings/SearchHistory.h"
#include "settings/UnitGlobalVars.h"
#include "ui/HintBox.h"
#include "ui/ResultListView.h"
#include "update/UnitClientUpdateThread.h"
#include "update/UpdateRelaunch.h"

#include <QList>
#include <QMessageBox>
#include <QPixmap>
#include <QPoint>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QDialog;
class QLabel;
class QLineEdit;
class QMouseEvent;
class QWheelEvent;
class QProgressBar;
class QScrollArea;
class QTimer;
class TImage;
class TPanel;
class TQtMessageWindow;
class TRPartLayoutGroup;
class TResultToolsPanel;

class TMainForm : public QWidget {
    Q_OBJECT

public:
    // Raises Exception when a skin resource is missing.
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    // What workers are given as their main window: their messages run on the GUI
    // thread while they wait. Unregistered when the window is destroyed.
    HWND Handle() const;

    // The dialog the deferred login shows modally once the window is first shown.
    void SetLoginDialog(QDialog* dialog) { FLoginDialog = dialog; }

    // How the self-update reaches outside the window: the update workers it starts
    // (StartClientUpdateThread unless replaced) and the updater it hands over to
    // (StartUpdaterProcess unless replaced). Tests put their own in place.
    using TUpdateWorkerStarter = std::function<void(HWND window, std::int32_t step)>;
    using TUpdaterStarter = std::function<void(const std::string& commandLine)>;
    void SetUpdateWorkerStarter(TUpdateWorkerStarter starter) { FUpdateWorkerStarter = std::move(starter); }
    void SetUpdaterStarter(TUpdaterStarter starter) { FUpdaterStarter = std::move(starter); }

    // The skin bitmaps by resource name, in the order they were created.
    std::vector<std::pair<std::string, QPixmap>> SkinBitmaps() const;

    // The result tiles in the order they arrived, filtered-out ones included.
    const QList<TRPartLayoutGroup*>& ResultPanels() const { return FRPartList; }

    // The message boxes; ShowHintBox unless replaced.
    void SetHintBox(THintBoxFunction hintBox) { FHintBox = std::move(hintBox); }
    // Where the download agent of each hand-off comes from; CreateDownloadAgent unless
    // replaced.
    void SetDownloadAgentFactory(TDownloadAgentFactory factory) { FDownloadAgentFactory = std::move(factory); }
    // Starts a detail worker: FromType 1 with the record of one tile, or FromType 2
    // (no record) for BatchDetailList. A real worker unless replaced.
    using TDetailFetchStarter = std::function<void(std::int32_t fromType, const TSearchObjRef& record)>;
    void SetDetailFetchStarter(TDetailFetchStarter starter) { FDetailFetchStarter = std::move(starter); }
    // Opens a web page in the default browser; OpenWebPage unless replaced.
    using TWebPageOpener = std::function<bool(const std::string& url)>;
    void SetWebPageOpener(TWebPageOpener opener) { FWebPageOpener = std::move(opener); }
    // Where the recent searches are kept ("config.xml" beside the executable unless
    // replaced); read at once and shown.
    void SetSearchHistoryFile(std::string fileName);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TSkinEntry {
        const char* ResourceName;
        QPixmap TMainForm::*Bitmap;
    };
    static const TSkinEntry SkinTable[];

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
    void CreateControls();
    void FormCreate();
    void FormPaint();
    void FormShow();
    void InitFonts();
    void IniBG();
    void Init7z();
    void CaptionPanelMouseDown(QMouseEvent* event);
    void CaptionPanelMouseMove(QMouseEvent* event);
    void MinButtonPanelClick();
    void CloseButtonPanelClick();
    // ---- the self-update (MainFormUpdate.cpp) ----
    void UMUpdateProcess(WPARAM wParam, LPARAM lParam);
    void Relaunch();
    void ShutdownApplication();
    void Timer_LoginShowTimer();
    void Timer_SetFocusTimer();
    void StartUpdateCheck();
    QMessageBox::StandardButton ShowHint(const QString& text,
                                         QMessageBox::StandardButtons buttons = QMessageBox::Ok);

    // ---- the result list (MainFormResultList.cpp) ----
    // Marks a stretch of work that holds on to the list or to one of its tiles while
    // pending events may run (building or placing tiles, a tile's click, a message
    // box). A list cleared meanwhile loses its tiles at once, but they are destroyed
    // only after the outermost such stretch is over, when control is back in the loop.
    class TListWalk {
    public:
        explicit TListWalk(TMainForm& form) : FForm(form) { ++FForm.FListWalks; }
        ~TListWalk();
        TListWalk(const TListWalk&) = delete;
        TListWalk& operator=(const TListWalk&) = delete;

    private:
        TMainForm& FForm;
    };
    void ConnectResultList();
    void SearchButtonPanelClick();
    void SearchEditKeyPress(int key);
    bool EnvironmentCheck() const;
    void AttachSearchButtonClick();
    void DetachSearchButtonClick();
    void EnableSearchAgain();
    void UMThreadOver(WPARAM code, LPARAM value);
    void AddBatchPanels(TThreadMessageData& message);
    void LayoutResultPanels();
    void ScrollResetAndLayout();
    void ClearResultPanels();
    void ShowLoadingPanel();
    void ShowCategory(int selected);
    void FilterByCategory(int category);
    void Image5Click();
    void Image6Click();
    void DoMouseWheel(int wheelDelta);
    void ScrollBox1Resize();

    // ---- the list's tools on the side panel and the tile menu (MainFormResultTools.cpp) ----
    void CreateResultTools();
    void ResultFilterChanged(const QString& text);
    void ResultOrderChanged(TResultOrder order);
    // "显示 N / 共 M" on the side panel.
    void UpdateResultCount();
    void RecentSearchClick(const QString& keyword);
    // Puts a search just started on top of the recent searches and keeps them.
    void RecordSearch(const QString& text);
    // A right click that reached the list's content from a tile: its menu.
    bool TileMenuEvent(QEvent* event);
    void CopyTileLink(TRPartLayoutGroup* tile);
    void OpenTileDetailPage(TRPartLayoutGroup* tile);
    void DownloadTile(TRPartLayoutGroup* tile);
    void CopyCheckedLinks();
    // Whether the reply for this record is to be copied instead of handed over (the
    // request is taken away).
    bool TakeCopyRequest(const TSearchObjRef& record);

    // ---- the download hand-off (MainFormDownload.cpp) ----
    void ConnectDownload();
    void AttachDownLoadClick(TRPartLayoutGroup* panel);
    void RPartDownLoadClick(QObject* Sender, QString EMuleAddr);
    void HandOverKnownLink(TRPartLayoutGroup* panel, const QString& link);
    void Image7Click();
    void UMGetSingleDetail(WPARAM code, LPARAM value);
    void SingleDetailReply(const TThreadMessageData& reply);
    void BatchDetailReply(const TThreadMessageData& reply);
    void BatchDetailDone();
    TRPartLayoutGroup* FindRPartBySearchUrl(const std::u16string& url) const;
    bool IsCheckedOverLimit() const;
    void ClearBatchDetailList();
    // The interval test; shows its message and answers false when a fetch comes too soon.
    bool DetailIntervalPassed();
    void ShowAgentMissing(const std::string& reason);
    void StartDetailWorker(std::int32_t fromType, const TSearchObjRef& record);
    bool SingleFetchRunning(const TSearchObj* record) const;

    TPanel* TopPanel = nullptr;
    TPanel* LayoutPanel1 = nullptr;
    TPanel* LayoutPanel2 = nullptr;
    TPanel* RightPanel = nullptr;
    TPanel* BottomPanel = nullptr;
    TPanel* MinButtonPanel = nullptr;
    TPanel* CaptionPanel = nullptr;
    TPanel* MaxButtonPanel = nullptr;
    TPanel* CloseButtonPanel = nullptr;
    QLineEdit* SearchEdit = nullptr;
    TPanel* SearchButtonPanel = nullptr;
    TPanel* BodyPanel = nullptr;
    TPanel* ShowPanel = nullptr;
    QScrollArea* ScrollBox1 = nullptr;
    TPanel* pnl_BodyBottom = nullptr;
    TPanel* pnl_BodyBottom_SelectAll = nullptr;
    TPanel* pnl_BodyBottomUnSelectAll = nullptr;
    TPanel* pnl_BodyBottomXLDownload = nullptr;
    TPanel* pnl_RightTop = nullptr;
    TPanel* pnl_RightClient = nullptr;
    TPanel* pnl_RightBottom = nullptr;
    TPanel* Panel1 = nullptr;
    TPanel* Panel2 = nullptr;
    TPanel* Panel3 = nullptr;
    TPanel* Panel4 = nullptr;
    TPanel* Panel5 = nullptr;
    TPanel* Panel6 = nullptr;
    TImage* Img_BodyBottom = nullptr;
    TImage* Image1 = nullptr;
    TImage* Image2 = nullptr;
    TImage* Image3 = nullptr;
    TImage* Image4 = nullptr;
    TImage* Image5 = nullptr;
    TImage* Image6 = nullptr;
    TImage* Image7 = nullptr;
    TPanel* pnl_LoadRPart = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    TPanel* Panel8 = nullptr;
    QLabel* lbl_MaxLimitHint = nullptr;
    QLabel* Lbl_SearchResult = nullptr;
    QLabel* lbl_CaptionVer = nullptr;
    TPanel* pnl_updateProcess = nullptr;
    QTimer* Timer_LoginShow = nullptr;
    QTimer* Timer_SetFocus = nullptr;

    QPoint OrgP;    // the window's position when a caption drag began
    QPoint OrgXY;   // the pointer's screen position then

    TUpdateWorkerStarter FUpdateWorkerStarter = StartClientUpdateThread;
    TUpdaterStarter FUpdaterStarter = StartUpdaterProcess;

    QPixmap TopPanelBGBitmap;
    QPixmap LeftPanelBGBitmap;
    QPixmap RightPanelBGBitmap;
    QPixmap MinButtonPanelBGBitmap;
    QPixmap MaxButtonPanelBGBitmap;
    QPixmap SearchButtonPanelBGBitmap;
    QPixmap LogoPanelBGBitmap;
    QPixmap CloseButtonPanelBGBitmap;
    QPixmap BottomPanelBGBitmap;
    QPixmap RightPanelButtonAllBitmap;
    QPixmap RightPanelButtonVideoBitmap;
    QPixmap RightPanelButtonMusicBitmap;
    QPixmap RightPanelButtonOthersBitmap;
    QPixmap RightPanelButtonAllBitmap2;
    QPixmap RightPanelButtonVideoBitmap2;
    QPixmap RightPanelButtonMusicBitmap2;
    QPixmap RightPanelButtonOthersBitmap2;
    QPixmap BottomSelectAllBitmap;
    QPixmap BottomUnSelectAllBitmap;
    QPixmap BottomXLDownLoadBitmap;

    QDialog* FLoginDialog = nullptr;
    THintBoxFunction FHintBox;

    // The result list: FRPartList owns its tiles, which live in ScrollBox1Content.
    QWidget* ScrollBox1Content = nullptr;
    QList<TRPartLayoutGroup*> FRPartList;
    // Moves on whenever the list is cleared; work that lets events run stops when it
    // has moved on under it.
    std::uint32_t FListGeneration = 0;
    // Moves on at every layout; an outer layout stops when a nested one has placed
    // the tiles again.
    std::uint32_t FLayoutGeneration = 0;
    int FListWalks = 0;
    QList<TRPartLayoutGroup*> FDoomedTiles;
    bool FSearchButtonClickAttached = false;
    bool FScrollBox1ResizeAttached = false;

    // The download hand-off.
    std::uint32_t LastDetailTick = 0;
    TDownloadAgentFactory FDownloadAgentFactory;
    TDetailFetchStarter FDetailFetchStarter;
    // The single fetches started and not yet answered, each with the search it was
    // started in: only those of the current search hold a place in ActiveDetailCount.
    struct TSingleFetch {
        TSearchObjRef Record;
        TSearchGeneration Generation;
    };
    std::vector<TSingleFetch> FSingleFetches;

    // The list's tools: which tiles show and in which order, the recent searches, and
    // the single fetches whose link goes to the clipboard instead of the download manager.
    TResultToolsPanel* FResultTools = nullptr;
    TResultListView FListView;
    TWebPageOpener FWebPageOpener;
    std::string FSearchHistoryFile;
    TSearchHistory FSearchHistory;
    std::vector<TSearchObjRef> FCopyRequests;

    std::unique_ptr<TQtMessageWindow> FMessages;
};
