#pragma once
// The main window: borderless and skinned. It paints its skin bitmaps itself, and
// every panel on it shows that painting through; it is dragged by its caption strip
// and has its own minimise and close glyphs. Workers reach it through its message
// handle. It shows the progress of the self-update and hands over to the updater
// (MainFormUpdate.cpp).
#include "platform/Messages.h"
#include "update/UnitClientUpdateThread.h"
#include "update/UpdateRelaunch.h"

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
class QProgressBar;
class QScrollArea;
class QTimer;
class TImage;
class TPanel;
class TQtMessageWindow;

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

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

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
    std::unique_ptr<TQtMessageWindow> FMessages;
};
