/*
 * Builds the main window as a fixed 950 by 650 frameless window whose controls are all created by
 * hand at absolute places, then loads the skin bitmaps named in SkinTable into the members the
 * table points to and paints the backgrounds under the controls. Workers reach the window through
 * a message window whose handle is passed to them; WindowProc dispatches their messages by number.
 * The constructor sets the message window and the replaceable function members first, then
 * CreateControls, then FormCreate, which needs the controls. The first program-driven show
 * disables the window and opens the login dialog from a timer; a rejected login ends the program,
 * and an accepted one starts the update check.
 */
#include "ui/MainFormUnit.h"

#include "common/FunLib.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/System.h"
#include "search/ConstsDefs.h"
#include "settings/UnitGlobalVars.h"
#include "ui/Controls.h"
#include "ui/QtMessageWindow.h"
#include "ui/ResourcePartControl.h"
#include "ui/SkinBitmaps.h"

#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>

namespace {
// The window's fixed size; the controls' absolute places fill it exactly, e.g. TopPanel's 86 plus
// LayoutPanel1's 564 gives the 650 of the height.
constexpr int ClientWidth = 950;
constexpr int ClientHeight = 650;

// Creates a control of type T on `parent` with its form name and place.
template <class T>
T* Place(QWidget* parent, const char* name, int left, int top, int width, int height) {
    // T must have a constructor taking the parent and the object name.
    T* control = new T(parent, QString::fromLatin1(name));
    control->setGeometry(left, top, width, height);
    return control;
}

// adjustSize fits the label to its caption, so a label whose text changes later must be sized
// again, as lbl_CaptionVer is in FormCreate.
QLabel* PlaceLabel(QWidget* parent, const char* name, int left, int top, const QString& caption) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->move(left, top);
    label->adjustSize();
    return label;
}

// The timer is only configured here and is not started; each user starts and stops it itself.
QTimer* MakeTimer(QObject* owner, const char* name, int interval) {
    auto* timer = new QTimer(owner);
    timer->setObjectName(QString::fromLatin1(name));
    timer->setInterval(interval);
    return timer;
}

// Only the WindowText role changes, which is the role QLabel draws its text in; the rest of the
// palette is kept.
void SetTextColor(QWidget* control, const QColor& color) {
    QPalette palette = control->palette();
    palette.setColor(QPalette::WindowText, color);
    control->setPalette(palette);
}
}  // namespace

// The creation order of the skin bitmaps.
const TMainForm::TSkinEntry TMainForm::SkinTable[] = {
    {"TopPanelBG", &TMainForm::TopPanelBGBitmap},
    {"LeftPanelBG", &TMainForm::LeftPanelBGBitmap},
    {"RightPanelBG", &TMainForm::RightPanelBGBitmap},
    {"MinButtonPanelBG", &TMainForm::MinButtonPanelBGBitmap},
    {"MaxButtonPanelBG", &TMainForm::MaxButtonPanelBGBitmap},
    {"CloseButtonPanelBG", &TMainForm::CloseButtonPanelBGBitmap},
    {"SearchButtonPanelBG", &TMainForm::SearchButtonPanelBGBitmap},
    {"LogoPanelBG", &TMainForm::LogoPanelBGBitmap},
    {"1psd_21", &TMainForm::BottomPanelBGBitmap},
    {"1psd_03_03", &TMainForm::RightPanelButtonAllBitmap},
    {"1psd_03_05", &TMainForm::RightPanelButtonVideoBitmap},
    {"1psd_03_07", &TMainForm::RightPanelButtonMusicBitmap},
    {"1psd_03_09", &TMainForm::RightPanelButtonOthersBitmap},
    {"1psd_03_03_2", &TMainForm::RightPanelButtonAllBitmap2},
    {"1psd_03_05_2", &TMainForm::RightPanelButtonVideoBitmap2},
    {"1psd_03_07_2", &TMainForm::RightPanelButtonMusicBitmap2},
    {"1psd_03_09_2", &TMainForm::RightPanelButtonOthersBitmap2},
    {"1psd_16", &TMainForm::BottomSelectAllBitmap},
    {"1psd_17", &TMainForm::BottomUnSelectAllBitmap},
    {"1psd_18", &TMainForm::BottomXLDownLoadBitmap},
};

TMainForm::TMainForm(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
    // Each message the message window gets is handed to WindowProc; the destructor drops it first.
    FMessages = std::make_unique<TQtMessageWindow>(
        [this](UINT msg, WPARAM wParam, LPARAM lParam) { return WindowProc(msg, wParam, lParam); });
    // ShowHint always goes through this member, so replacing it changes every hint box the window
    // shows.
    FHintBox = [this](const QString& text, QMessageBox::StandardButtons buttons) {
        return ShowHintBox(this, text, buttons);
    };
    // Held as function members: these defaults create the download agent and start a detail worker
    // for a record.
    FDownloadAgentFactory = CreateDownloadAgent;
    FDetailFetchStarter = [this](std::int32_t fromType, const TSearchObjRef& record) {
        StartDetailWorker(fromType, record);
    };
    setWindowTitle(QStringLiteral("Tallowfen"));
    setFixedSize(ClientWidth, ClientHeight);
    CreateControls();
    FormCreate();
    // Centres the window on the screen it belongs to, using the size fixed above.
    const QRect screenArea = screen()->geometry();
    move(screenArea.center() - rect().center());
}

TMainForm::~TMainForm() {
    // First, so that no worker's message reaches a window being torn down.
    FMessages.reset();
    // FormDestroy: the tiles go before the controls they live in.
    ClearResultPanels();
}

// The message window's handle, not the widget's, is what workers are given, e.g. by
// StartUpdateCheck.
HWND TMainForm::Handle() const {
    return FMessages->Handle();
}

LRESULT TMainForm::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    // The one place where the workers' messages to this window are dispatched by
    // number; a message without a handler is answered with 0.
    switch (msg) {
    case UM_THREAD_OVER:
        UMThreadOver(wParam, lParam);
        break;
    case UM_UPDATE_PROCESS:
        UMUpdateProcess(wParam, lParam);
        break;
    case UM_GET_SINGLE_DETAIL:
        UMGetSingleDetail(wParam, lParam);
        break;
    default:
        break;
    }
    return 0;
}

QMessageBox::StandardButton TMainForm::ShowHint(const QString& text, QMessageBox::StandardButtons buttons) {
    // The box runs a loop of its own, in which a new search may clear the list: its
    // tiles are then destroyed only once the box is gone.
    TListWalk walk(*this);
    return FHintBox(text, buttons);
}

// Qt stacks later-created siblings above earlier ones, so the creation order decides overlap:
// pnl_LoadRPart and pnl_updateProcess come after ScrollBox1 and sit above it.
void TMainForm::CreateControls() {
    TopPanel = Place<TPanel>(this, "TopPanel", 0, 0, 950, 86);
    // The negative offsets push the drag area past TopPanel's top left, where it is clipped; its
    // 876 width ends at x 870, before MinButtonPanel at 876.
    CaptionPanel = Place<TPanel>(TopPanel, "CaptionPanel", -6, -10, 876, 45);
    MinButtonPanel = Place<TPanel>(TopPanel, "MinButtonPanel", 876, 5, 14, 15);
    // The maximise glyph is only painted: the window keeps its size.
    MaxButtonPanel = Place<TPanel>(TopPanel, "MaxButtonPanel", 903, 5, 14, 15);
    MaxButtonPanel->setEnabled(false);
    CloseButtonPanel = Place<TPanel>(TopPanel, "CloseButtonPanel", 919, 5, 26, 15);
    CloseButtonPanel->setCursor(Qt::PointingHandCursor);
    SearchEdit = new QLineEdit(TopPanel);
    SearchEdit->setObjectName(QStringLiteral("SearchEdit"));
    SearchEdit->setGeometry(35, 45, 536, 30);
    SearchEdit->setFont(FontWithCellHeight(QStringLiteral("Tahoma"), 22));
    SearchButtonPanel = Place<TPanel>(TopPanel, "SearchButtonPanel", 576, 45, 74, 30);
    SearchButtonPanel->setCursor(Qt::PointingHandCursor);

    LayoutPanel1 = Place<TPanel>(this, "LayoutPanel1", 0, 86, 950, 564);
    LayoutPanel2 = Place<TPanel>(LayoutPanel1, "LayoutPanel2", 0, 0, 697, 564);
    // BottomPanel takes the last 41 pixels of the 564 high layout, from 523 on, just below
    // BodyPanel's 523.
    BottomPanel = Place<TPanel>(LayoutPanel2, "BottomPanel", 0, 523, 697, 41);
    BottomPanel->SetColor(Qt::white);
    Img_BodyBottom = Place<TImage>(BottomPanel, "Img_BodyBottom", 0, 0, 697, 41);
    BodyPanel = Place<TPanel>(LayoutPanel2, "BodyPanel", 0, 0, 697, 523);
    ShowPanel = Place<TPanel>(BodyPanel, "ShowPanel", 0, 0, 697, 523);

    ScrollBox1 = new QScrollArea(ShowPanel);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    // The list area spans y 20 to 465, above pnl_BodyBottom, which starts at 482.
    ScrollBox1->setGeometry(22, 20, 658, 445);
    ScrollBox1->setFrameShape(QFrame::NoFrame);
    ScrollBox1->setBackgroundRole(QPalette::Base);
    QPalette white = ScrollBox1->palette();
    white.setColor(QPalette::Base, Qt::white);
    white.setColor(QPalette::Window, Qt::white);
    ScrollBox1->setPalette(white);
    // One wheel or arrow step scrolls 40 pixels.
    ScrollBox1->verticalScrollBar()->setSingleStep(40);
    // The tiles' ground: sized by the layout to the tiles it shows, so the scroll range
    // follows them.
    ScrollBox1Content = new QWidget;
    ScrollBox1Content->setObjectName(QStringLiteral("ScrollBox1Content"));
    ScrollBox1Content->resize(0, 0);
    // widgetResizable stays at its default of false, so the content keeps the size the layout
    // gives it and that size alone sets the scroll range.
    ScrollBox1->setWidget(ScrollBox1Content);

    pnl_BodyBottom = Place<TPanel>(ShowPanel, "pnl_BodyBottom", 0, 482, 697, 41);
    // The label is hidden in FormCreate, so this caption is not seen at start.
    Lbl_SearchResult = PlaceLabel(pnl_BodyBottom, "Lbl_SearchResult", 26, 8, QStringLiteral("共搜索到%s个资源"));
    lbl_MaxLimitHint = new QLabel(QStringLiteral("单次下载资源数量太多！不能超过3个！"), pnl_BodyBottom);
    lbl_MaxLimitHint->setObjectName(QStringLiteral("lbl_MaxLimitHint"));
    QFont hintFont(QStringLiteral("Tahoma"));
    hintFont.setPointSize(8);
    lbl_MaxLimitHint->setFont(hintFont);
    SetTextColor(lbl_MaxLimitHint, Qt::red);
    lbl_MaxLimitHint->move(479, 26);
    lbl_MaxLimitHint->adjustSize();
    lbl_MaxLimitHint->hide();
    // Of the two selection buttons only the select-all panel is visible at start.
    pnl_BodyBottomUnSelectAll = Place<TPanel>(pnl_BodyBottom, "pnl_BodyBottomUnSelectAll", 536, 10, 37, 14);
    pnl_BodyBottomUnSelectAll->hide();
    Image5 = Place<TImage>(pnl_BodyBottomUnSelectAll, "Image5", 0, 0, 37, 14);
    pnl_BodyBottom_SelectAll = Place<TPanel>(pnl_BodyBottom, "pnl_BodyBottom_SelectAll", 577, 10, 40, 14);
    Image6 = Place<TImage>(pnl_BodyBottom_SelectAll, "Image6", 0, 0, 40, 14);
    pnl_BodyBottomXLDownload = Place<TPanel>(pnl_BodyBottom, "pnl_BodyBottomXLDownload", 623, 10, 57, 14);
    Image7 = Place<TImage>(pnl_BodyBottomXLDownload, "Image7", 0, 0, 57, 14);

    pnl_LoadRPart = Place<TPanel>(ShowPanel, "pnl_LoadRPart", 163, 192, 335, 41);
    pnl_LoadRPart->hide();
    Panel8 = Place<TPanel>(pnl_LoadRPart, "Panel8", 0, 0, 335, 24);
    Panel8->SetCaption(QStringLiteral("资源搜索中请稍后……"));
    ProgressBar1 = new QProgressBar(pnl_LoadRPart);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(0, 24, 335, 17);
    // The bar runs from 0 to 100 and draws no text.
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    pnl_updateProcess = Place<TPanel>(ShowPanel, "pnl_updateProcess", 197, 190, 265, 41);

    RightPanel = Place<TPanel>(LayoutPanel1, "RightPanel", 697, 0, 253, 564);
    pnl_RightTop = Place<TPanel>(RightPanel, "pnl_RightTop", 0, 0, 253, 137);
    // Pointers to the member fields let one loop create Panel1 to Panel4 and their images; the
    // panels are 40 wide and start 61 apart: 17, 78, 139, 200.
    TPanel** categoryPanels[] = {&Panel1, &Panel2, &Panel3, &Panel4};
    TImage** categoryImages[] = {&Image1, &Image2, &Image3, &Image4};
    const int categoryLefts[] = {17, 78, 139, 200};
    for (int i = 0; i < 4; ++i) {
        const std::string panelName = "Panel" + std::to_string(i + 1);
        const std::string imageName = "Image" + std::to_string(i + 1);
        *categoryPanels[i] = Place<TPanel>(pnl_RightTop, panelName.c_str(), categoryLefts[i], 36, 40, 52);
        *categoryImages[i] = Place<TImage>(*categoryPanels[i], imageName.c_str(), 0, 0, 40, 52);
        (*categoryImages[i])->setCursor(Qt::PointingHandCursor);
    }
    // CreateResultTools puts the result tools panel on this panel.
    pnl_RightClient = Place<TPanel>(RightPanel, "pnl_RightClient", 0, 137, 253, 311);
    pnl_RightBottom = Place<TPanel>(RightPanel, "pnl_RightBottom", 0, 448, 253, 116);
    Panel6 = Place<TPanel>(pnl_RightBottom, "Panel6", 0, 0, 253, 75);
    Panel5 = Place<TPanel>(pnl_RightBottom, "Panel5", 0, 75, 253, 41);
    lbl_CaptionVer = PlaceLabel(Panel5, "lbl_CaptionVer", 112, 24, QString());
    // Light, as the category labels above it, to stand out on the dark side panel.
    SetTextColor(lbl_CaptionVer, QColor(222, 222, 222));

    // Timer_LoginShow's interval is set again to 10 by FormShow before it starts.
    Timer_LoginShow = MakeTimer(this, "Timer_LoginShow", 1000);
    Timer_SetFocus = MakeTimer(this, "Timer_SetFocus", 500);

    connect(CaptionPanel, &TPanel::MouseDown, this, &TMainForm::CaptionPanelMouseDown);
    connect(CaptionPanel, &TPanel::MouseMove, this, &TMainForm::CaptionPanelMouseMove);
    connect(MinButtonPanel, &TPanel::Click, this, &TMainForm::MinButtonPanelClick);
    connect(CloseButtonPanel, &TPanel::Click, this, &TMainForm::CloseButtonPanelClick);
    connect(Timer_LoginShow, &QTimer::timeout, this, &TMainForm::Timer_LoginShowTimer);
    connect(Timer_SetFocus, &QTimer::timeout, this, &TMainForm::Timer_SetFocusTimer);
    // CreateResultTools comes last: it uses pnl_RightClient, ScrollBox1Content and SearchEdit, all
    // created above.
    ConnectResultList();
    ConnectDownload();
    CreateResultTools();
}

void TMainForm::FormCreate() {
    InitFonts();
    // IniBG needs Image1 to Image7, so FormCreate must run after CreateControls.
    IniBG();
    Init7z();
    // The interval between detail fetches runs from the window's creation on.
    LastDetailTick = GetTickCount();
    Lbl_SearchResult->hide();
    lbl_CaptionVer->setText(QStringLiteral("当前版本：") +
                            QString::fromStdU16String(GetFileVersionText(GetExePath())));
    // Sized again, since PlaceLabel sized it for an empty caption.
    lbl_CaptionVer->adjustSize();
}

void TMainForm::InitFonts() {
    // The character set has no counterpart here: the font system picks the glyphs
    // of every script, falling back to an installed CJK font for Chinese.
    QFont font(QString::fromStdU16String(DefaultFontName));
    font.setPointSize(DefaultFontSize);
    setFont(font);
}

void TMainForm::IniBG() {
    // Each entry names a resource and the member that takes its bitmap, filled in table order.
    for (const TSkinEntry& entry : SkinTable)
        this->*entry.Bitmap = CreateBGBitmap(entry.ResourceName);
    // The image controls get their pixmaps only once every bitmap is loaded.
    Image1->setPixmap(RightPanelButtonAllBitmap);
    Image2->setPixmap(RightPanelButtonVideoBitmap);
    Image3->setPixmap(RightPanelButtonMusicBitmap);
    Image4->setPixmap(RightPanelButtonOthersBitmap);
    Image5->setPixmap(BottomSelectAllBitmap);
    Image6->setPixmap(BottomUnSelectAllBitmap);
    Image7->setPixmap(BottomXLDownLoadBitmap);
}

void TMainForm::Init7z() {
    // The library comes with the system's 7-Zip package, so nothing is written here.
    SevenZipDllPath = SevenZipLibraryPath(GetExeDir());
}

// Pairs each resource name with the bitmap currently held in its member, in SkinTable order.
std::vector<std::pair<std::string, QPixmap>> TMainForm::SkinBitmaps() const {
    std::vector<std::pair<std::string, QPixmap>> bitmaps;
    for (const TSkinEntry& entry : SkinTable)
        bitmaps.emplace_back(entry.ResourceName, this->*entry.Bitmap);
    return bitmaps;
}

void TMainForm::paintEvent(QPaintEvent*) {
    FormPaint();
}

void TMainForm::FormPaint() {
    // The backgrounds are painted on the window itself; child controls draw over them.
    QPainter painter(this);
    painter.drawPixmap(0, 0, TopPanelBGBitmap);
    painter.drawPixmap(0, 86, LeftPanelBGBitmap);
    painter.drawPixmap(698, 86, RightPanelBGBitmap);
    painter.drawPixmap(876, 6, MinButtonPanelBGBitmap);
    painter.drawPixmap(903, 6, MaxButtonPanelBGBitmap);
    painter.drawPixmap(930, 6, CloseButtonPanelBGBitmap);
    painter.drawPixmap(576, 45, SearchButtonPanelBGBitmap);
    painter.drawPixmap(738, 35, LogoPanelBGBitmap);
}

void TMainForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A restore from the task bar is the window system's show, not the program's.
    if (!event->spontaneous()) FormShow();
}

void TMainForm::FormShow() {
    // The window stays disabled until the login is accepted; the short timer opens the dialog from
    // the event loop once the show has finished, not inside showEvent.
    setEnabled(false);
    Timer_LoginShow->setInterval(10);
    Timer_LoginShow->start();
}

void TMainForm::Timer_LoginShowTimer() {
    // Stopped first: exec runs a nested loop in which a running timer would fire this handler
    // again.
    Timer_LoginShow->stop();
    // FLoginDialog must be set before the window's first program-driven show.
    if (FLoginDialog == nullptr) throw Exception("The main window has no login dialog");
    // Disabling the window reached its child windows too; the dialog is a window of
    // its own and takes input while its owner waits.
    FLoginDialog->setEnabled(true);
    if (FLoginDialog->exec() != QDialog::Accepted) {
        // A rejected or closed login ends the program with code 0; the window is never enabled
        // again.
        QCoreApplication::exit(0);
        return;
    }
    setEnabled(true);
    StartUpdateCheck();
}

void TMainForm::StartUpdateCheck() {
    pnl_updateProcess->show();
    // Workers are given the message window's handle, so their progress and completion come back
    // through WindowProc.
    FUpdateWorkerStarter(Handle(), 1);
}

void TMainForm::CaptionPanelMouseDown(QMouseEvent* event) {
    // The window's place and the cursor's screen place at the press; a move adds the cursor's
    // offset since then, e.g. window at (200,200), press at (100,10), cursor at (150,30) moves it
    // to (250,220).
    OrgP = pos();
    OrgXY = event->globalPosition().toPoint();
}

void TMainForm::CaptionPanelMouseMove(QMouseEvent* event) {
    constexpr Qt::KeyboardModifiers heldKeys =
        Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    // Only a drag with the left button alone and no modifier key held moves the window.
    if (event->buttons() != Qt::LeftButton || (event->modifiers() & heldKeys)) return;
    move(OrgP + (event->globalPosition().toPoint() - OrgXY));
}

void TMainForm::MinButtonPanelClick() {
    showMinimized();
}

void TMainForm::CloseButtonPanelClick() {
    // Ends every event loop at once; workers still running are not waited for.
    QCoreApplication::exit(0);
}

void TMainForm::Timer_SetFocusTimer() {
    // Stopped at once so it acts as a one-shot; focus is set only when the edit is enabled,
    // visible and accepts focus.
    Timer_SetFocus->stop();
    if (SearchEdit->isEnabled() && SearchEdit->isVisible() && SearchEdit->focusPolicy() != Qt::NoFocus)
        SearchEdit->setFocus();
}
