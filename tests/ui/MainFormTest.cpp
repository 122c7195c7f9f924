/*
 * Checks the main window as it is built offscreen. The checks cover its fixed, frameless, centred
 * geometry; the parent, place, size, visibility and cursor of each named control; its fonts; and
 * its skin bitmaps, taken from resources and painted in order. Creation must fail on the first
 * missing skin. Further tests cover caption dragging, the deferred login, the minimise, maximise
 * and close glyphs, deferred focus, and the handle that other threads send messages through. The
 * last ones check the 7-Zip library path and the version label and option. One TDemoServices
 * serves the whole suite. Tests that need the event loop run it until a timer sees the awaited
 * state and exits with a chosen code.
 */
#include "UiTestSupport.h"

#include "DemoServices.h"
#include "settings/UnitGlobalVars.h"
#include "platform/Messages.h"
#include "platform/TextCodec.h"
#include "platform/Resources.h"
#include "ui/Controls.h"
#include "ui/MainFormUnit.h"

#include <QDialog>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <sys/wait.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

namespace {

class MainFormTest : public ::testing::Test {
protected:
    // Signing in starts the update check: the local update server answers it with the
    // window's own version, so no update is offered.
    static void SetUpTestSuite() {
        // Created once for the suite. Every later window in the suite reaches these servers
        // through the endpoint roots.
        Demo = new TDemoServices(TDemoOptions());
        const TDemoRoots& roots = Demo->Roots();
        // The four roots are passed in the order site, account, update, forum.
        SetEndpointRoots({Utf8ToUtf16(roots.Site), Utf8ToUtf16(roots.Account), Utf8ToUtf16(roots.Update),
                          Utf8ToUtf16(roots.Forum)});
    }
    static void TearDownTestSuite() {
        // The roots are restored before the servers are deleted, so nothing is left pointing at
        // servers that are gone.
        SetEndpointRoots(DefaultEndpointRoots());
        delete Demo;
        Demo = nullptr;
    }

    static TDemoServices* Demo;
    TApplication& app = TestApplication();
};
TDemoServices* MainFormTest::Demo = nullptr;

// Shows the window and signs in through a stand-in dialog that accepts itself.
void ShowSignedIn(TMainForm& form, QDialog& dialog) {
    // Accepts the dialog as soon as it is shown, so the login needs no input.
    TOnShow accept(&dialog, [&] { dialog.accept(); });
    form.SetLoginDialog(&dialog);
    form.show();
    QTimer poll(&form);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (form.isEnabled()) QCoreApplication::exit(0);
    });
    poll.start(5);
    // An ASSERT here returns only from this helper. The calling test goes on.
    ASSERT_EQ(RunLoop(), 0);
}

TEST_F(MainFormTest, BorderlessFixedClientCentredOnTheScreen) {
    TMainForm form;
    EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(form.size(), QSize(950, 650));
    EXPECT_EQ(form.minimumSize(), QSize(950, 650));
    EXPECT_EQ(form.maximumSize(), QSize(950, 650));
    const QRect screen = form.screen()->geometry();
    // QRect::center rounds down. On a 1920-pixel screen, for example, the centre x is (0+1919)/2 =
    // 959, and 959 − 474 = 485, which leaves 485 pixels on each side of the 950-pixel window.
    EXPECT_EQ(form.pos(), screen.center() - QPoint(474, 324));
}

TEST_F(MainFormTest, EveryControlInItsPlace) {
    struct TPlace {
        const char* name;
        const char* parent;   // nullptr: the window itself
        int left, top, width, height;   // width -1: sized by its text
        bool hidden;
        Qt::CursorShape cursor;
    };
    constexpr Qt::CursorShape Arrow = Qt::ArrowCursor;
    constexpr Qt::CursorShape Hand = Qt::PointingHandCursor;
    // Places are relative to the parent named in each row. CaptionPanel sits at negative offsets
    // inside TopPanel. Rows with width -1 also have height -1, and only their position is checked.
    const TPlace places[] = {
        {"TopPanel", nullptr, 0, 0, 950, 86, false, Arrow},
        {"CaptionPanel", "TopPanel", -6, -10, 876, 45, false, Arrow},
        {"MinButtonPanel", "TopPanel", 876, 5, 14, 15, false, Arrow},
        {"MaxButtonPanel", "TopPanel", 903, 5, 14, 15, false, Arrow},
        {"CloseButtonPanel", "TopPanel", 919, 5, 26, 15, false, Hand},
        {"SearchEdit", "TopPanel", 35, 45, 536, 30, false, Qt::IBeamCursor},
        {"SearchButtonPanel", "TopPanel", 576, 45, 74, 30, false, Hand},
        {"LayoutPanel1", nullptr, 0, 86, 950, 564, false, Arrow},
        {"LayoutPanel2", "LayoutPanel1", 0, 0, 697, 564, false, Arrow},
        {"BottomPanel", "LayoutPanel2", 0, 523, 697, 41, false, Arrow},
        {"Img_BodyBottom", "BottomPanel", 0, 0, 697, 41, false, Arrow},
        {"BodyPanel", "LayoutPanel2", 0, 0, 697, 523, false, Arrow},
        {"ShowPanel", "BodyPanel", 0, 0, 697, 523, false, Arrow},
        {"ScrollBox1", "ShowPanel", 22, 20, 658, 445, false, Arrow},
        {"pnl_BodyBottom", "ShowPanel", 0, 482, 697, 41, false, Arrow},
        {"Lbl_SearchResult", "pnl_BodyBottom", 26, 8, -1, -1, true, Arrow},
        {"lbl_MaxLimitHint", "pnl_BodyBottom", 479, 26, -1, -1, true, Arrow},
        {"pnl_BodyBottomUnSelectAll", "pnl_BodyBottom", 536, 10, 37, 14, true, Arrow},
        {"Image5", "pnl_BodyBottomUnSelectAll", 0, 0, 37, 14, false, Arrow},
        {"pnl_BodyBottom_SelectAll", "pnl_BodyBottom", 577, 10, 40, 14, false, Arrow},
        {"Image6", "pnl_BodyBottom_SelectAll", 0, 0, 40, 14, false, Arrow},
        {"pnl_BodyBottomXLDownload", "pnl_BodyBottom", 623, 10, 57, 14, false, Arrow},
        {"Image7", "pnl_BodyBottomXLDownload", 0, 0, 57, 14, false, Arrow},
        {"pnl_LoadRPart", "ShowPanel", 163, 192, 335, 41, true, Arrow},
        {"Panel8", "pnl_LoadRPart", 0, 0, 335, 24, false, Arrow},
        {"ProgressBar1", "pnl_LoadRPart", 0, 24, 335, 17, false, Arrow},
        {"pnl_updateProcess", "ShowPanel", 197, 190, 265, 41, false, Arrow},
        {"RightPanel", "LayoutPanel1", 697, 0, 253, 564, false, Arrow},
        {"pnl_RightTop", "RightPanel", 0, 0, 253, 137, false, Arrow},
        {"Panel1", "pnl_RightTop", 17, 36, 40, 52, false, Arrow},
        {"Panel2", "pnl_RightTop", 78, 36, 40, 52, false, Arrow},
        {"Panel3", "pnl_RightTop", 139, 36, 40, 52, false, Arrow},
        {"Panel4", "pnl_RightTop", 200, 36, 40, 52, false, Arrow},
        {"Image1", "Panel1", 0, 0, 40, 52, false, Hand},
        {"Image2", "Panel2", 0, 0, 40, 52, false, Hand},
        {"Image3", "Panel3", 0, 0, 40, 52, false, Hand},
        {"Image4", "Panel4", 0, 0, 40, 52, false, Hand},
        {"pnl_RightClient", "RightPanel", 0, 137, 253, 311, false, Arrow},
        {"pnl_RightBottom", "RightPanel", 0, 448, 253, 116, false, Arrow},
        {"Panel6", "pnl_RightBottom", 0, 0, 253, 75, false, Arrow},
        {"Panel5", "pnl_RightBottom", 0, 75, 253, 41, false, Arrow},
        {"lbl_CaptionVer", "Panel5", 112, 24, -1, -1, false, Arrow},
    };
    TMainForm form;
    for (const TPlace& place : places) {
        SCOPED_TRACE(place.name);
        // Looks up by object name. A missing control ends the test here, since the checks below
        // would dereference it.
        QWidget* control = Control(form, place.name);
        ASSERT_NE(control, nullptr);
        const QWidget* parent = place.parent ? Control(form, place.parent) : &form;
        EXPECT_EQ(control->parentWidget(), parent);
        EXPECT_EQ(control->pos(), QPoint(place.left, place.top));
        if (place.width >= 0) {
            EXPECT_EQ(control->size(), QSize(place.width, place.height));
        }
        EXPECT_EQ(control->isHidden(), place.hidden);
        EXPECT_EQ(control->cursor().shape(), place.cursor);
    }
    // In window coordinates, as the skin is drawn.
    EXPECT_EQ(Control(form, "lbl_CaptionVer")->mapTo(&form, QPoint()), QPoint(809, 633));
    EXPECT_EQ(Control(form, "Image1")->mapTo(&form, QPoint()), QPoint(714, 122));
    EXPECT_EQ(Control(form, "ScrollBox1")->mapTo(&form, QPoint()), QPoint(22, 106));

    EXPECT_FALSE(Control(form, "MaxButtonPanel")->isEnabled());
    EXPECT_EQ(Control<TPanel>(form, "Panel8")->Caption(), QStringLiteral("资源搜索中请稍后……"));
    // Before any search, the label still holds the literal %s placeholder.
    EXPECT_EQ(Control<QLabel>(form, "Lbl_SearchResult")->text(), QStringLiteral("共搜索到%s个资源"));
    EXPECT_EQ(Control<QLabel>(form, "lbl_MaxLimitHint")->text(), QStringLiteral("单次下载资源数量太多！不能超过3个！"));
    EXPECT_EQ(Control<TPanel>(form, "pnl_updateProcess")->Caption(), QString());
    EXPECT_EQ(Control<QScrollArea>(form, "ScrollBox1")->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(Control<QScrollArea>(form, "ScrollBox1")->verticalScrollBar()->singleStep(), 40);
    // The timers are child objects found by name. Neither runs at creation. The focus timer waits
    // 500 ms once started.
    const QTimer* loginShow = Control<QTimer>(form, "Timer_LoginShow");
    const QTimer* setFocus = Control<QTimer>(form, "Timer_SetFocus");
    ASSERT_TRUE(loginShow && setFocus);
    EXPECT_FALSE(loginShow->isActive());
    EXPECT_FALSE(setFocus->isActive());
    EXPECT_EQ(setFocus->interval(), 500);
}

TEST_F(MainFormTest, FontsOfTheWindowAndOfItsTwoOwnFontControls) {
    TMainForm form;
    EXPECT_EQ(form.font().family(), QString::fromStdU16String(DefaultFontName));
    EXPECT_EQ(form.font().pointSize(), DefaultFontSize);
    // These four controls take the window's font unchanged.
    for (const char* name : {"Lbl_SearchResult", "lbl_CaptionVer", "Panel8", "pnl_updateProcess"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Control(form, name)->font(), form.font());
    }
    // The search box: the largest size whose cell is no higher than 22 pixels.
    const QFont edit = Control(form, "SearchEdit")->font();
    EXPECT_EQ(edit.family(), QStringLiteral("Tahoma"));
    EXPECT_LE(QFontMetrics(edit).height(), 22);
    QFont larger = edit;
    larger.setPixelSize(edit.pixelSize() + 1);
    EXPECT_GT(QFontMetrics(larger).height(), 22);
    const QWidget* hint = Control(form, "lbl_MaxLimitHint");
    EXPECT_EQ(hint->font().family(), QStringLiteral("Tahoma"));
    EXPECT_EQ(hint->font().pointSize(), 8);
    EXPECT_EQ(hint->palette().color(QPalette::WindowText), QColor(Qt::red));
}

// The skin as the window holds it, in the order the bitmaps are created.
const struct {
    const char* name;
    int width, height;
} Skins[] = {
    {"TopPanelBG", 950, 86},       {"LeftPanelBG", 697, 523},       {"RightPanelBG", 253, 564},
    {"MinButtonPanelBG", 14, 15},  {"MaxButtonPanelBG", 14, 15},    {"CloseButtonPanelBG", 14, 15},
    {"SearchButtonPanelBG", 74, 30}, {"LogoPanelBG", 190, 87},      {"1psd_21", 697, 41},
    {"1psd_03_03", 39, 52},        {"1psd_03_05", 39, 52},          {"1psd_03_07", 39, 52},
    {"1psd_03_09", 39, 52},        {"1psd_03_03_2", 39, 52},        {"1psd_03_05_2", 39, 52},
    {"1psd_03_07_2", 39, 52},      {"1psd_03_09_2", 39, 52},        {"1psd_16", 37, 14},
    {"1psd_17", 40, 14},           {"1psd_18", 57, 14},
};

// Decodes the named resource as PNG. Converting to premultiplied ARGB gives the same format as
// Pixels, so images compare pixel for pixel.
QImage ResourceImage(const char* name) {
    const auto data = FindResourceData(name);
    QImage image;
    image.loadFromData(data.data(), static_cast<int>(data.size()), "PNG");
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage Pixels(const QPixmap& pixmap) {
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

TEST_F(MainFormTest, SkinBitmapsByNameAndSizeInTheirOrder) {
    TMainForm form;
    const auto bitmaps = form.SkinBitmaps();
    ASSERT_EQ(bitmaps.size(), std::size(Skins));
    for (std::size_t i = 0; i < bitmaps.size(); ++i) {
        SCOPED_TRACE(Skins[i].name);
        EXPECT_EQ(bitmaps[i].first, Skins[i].name);
        EXPECT_EQ(bitmaps[i].second.size(), QSize(Skins[i].width, Skins[i].height));
        EXPECT_EQ(Pixels(bitmaps[i].second), ResourceImage(Skins[i].name));
    }
    // The images show the normal category looks and the three footer buttons.
    const struct {
        const char* image;
        const char* resource;
    } shown[] = {{"Image1", "1psd_03_03"}, {"Image2", "1psd_03_05"}, {"Image3", "1psd_03_07"},
                 {"Image4", "1psd_03_09"}, {"Image5", "1psd_16"},    {"Image6", "1psd_17"},
                 {"Image7", "1psd_18"}};
    for (const auto& s : shown) {
        SCOPED_TRACE(s.image);
        EXPECT_EQ(Pixels(Control<QLabel>(form, s.image)->pixmap()), ResourceImage(s.resource));
    }
    // Img_BodyBottom shows no pixmap of its own.
    EXPECT_TRUE(Control<QLabel>(form, "Img_BodyBottom")->pixmap().isNull());
}

// While alive, the named resources read as missing.
class TMissingResources {
public:
    explicit TMissingResources(std::vector<std::string> names) : FNames(std::move(names)) {
        for (const std::string& name : FNames) {
            FSaved.push_back(FindResourceData(name));
            RegisterResource(name.c_str(), nullptr, 0);
        }
    }
    ~TMissingResources() {
        for (std::size_t i = 0; i < FNames.size(); ++i)
            RegisterResource(FNames[i].c_str(), FSaved[i].data(), FSaved[i].size());
    }

private:
    std::vector<std::string> FNames;
    std::vector<std::span<const std::uint8_t>> FSaved;
};

// Builds and destroys one window and returns what it threw, or "no error".
std::string CreationError() {
    try {
        TMainForm form;
    } catch (const std::exception& error) {
        return error.what();
    }
    return "no error";
}

TEST_F(MainFormTest, AMissingSkinRaisesOutOfCreationNamingTheFirstInOrder) {
    // With the skins from position i on missing, creation stops at skin i.
    for (std::size_t i = 0; i < std::size(Skins); ++i) {
        SCOPED_TRACE(Skins[i].name);
        std::vector<std::string> missing;
        for (std::size_t j = i; j < std::size(Skins); ++j) missing.push_back(Skins[j].name);
        TMissingResources gone(missing);
        EXPECT_EQ(CreationError(), std::string("Resource ") + Skins[i].name + " not found");
    }
    // Every iteration put its resources back, so creation succeeds again.
    EXPECT_EQ(CreationError(), "no error");
}

TEST_F(MainFormTest, PaintsItsSkinInOrderAndThePanelsShowItThrough) {
    TMainForm form;
    QImage expected(950, 650, QImage::Format_ARGB32_Premultiplied);
    // The expected image is the window colour with the skin drawn over it. Any check point left at
    // this colour shows that no skin covers it there.
    expected.fill(form.palette().color(QPalette::Window));
    {
        QPainter painter(&expected);
        const struct {
            const char* name;
            int x, y;
        } order[] = {{"TopPanelBG", 0, 0},         {"LeftPanelBG", 0, 86},       {"RightPanelBG", 698, 86},
                     {"MinButtonPanelBG", 876, 6}, {"MaxButtonPanelBG", 903, 6}, {"CloseButtonPanelBG", 930, 6},
                     {"SearchButtonPanelBG", 576, 45}, {"LogoPanelBG", 738, 35}};
        for (const auto& o : order) painter.drawImage(o.x, o.y, ResourceImage(o.name));
    }
    // grab renders the window and its children, so a panel that painted its own ground would cover
    // the skin at these points.
    const QImage shown = form.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ASSERT_EQ(shown.size(), QSize(950, 650));
    const QPoint throughPanels[] = {
        {5, 5},     {600, 20},  {880, 10},  {883, 12},  {910, 12},  {937, 12},  {940, 19},
        {610, 60},  {650, 74},  {800, 50},  {760, 110}, {927, 121}, {10, 300},  {690, 500},
        {697, 300}, {698, 300}, {720, 300}, {940, 640}, {760, 560}, {10, 600},  {690, 600},
    };
    for (const QPoint& p : throughPanels) {
        SCOPED_TRACE(testing::Message() << p.x() << "," << p.y());
        EXPECT_EQ(shown.pixel(p), expected.pixel(p));
    }
    // The bottom panel and the result area have their own white ground.
    for (const QPoint& p : {QPoint(300, 630), QPoint(5, 645), QPoint(300, 300), QPoint(679, 550)}) {
        SCOPED_TRACE(testing::Message() << p.x() << "," << p.y());
        EXPECT_EQ(QColor(shown.pixel(p)), QColor(Qt::white));
    }
}

QMouseEvent MouseEvent(QEvent::Type type, QWidget* widget, QPoint local, Qt::MouseButton button,
                       Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    // The global position is taken from the widget's own mapping, so the drag arithmetic in the
    // window sees consistent coordinates.
    return QMouseEvent(type, QPointF(local), QPointF(widget->mapToGlobal(local)), button, buttons, modifiers);
}

TEST_F(MainFormTest, TheCaptionDragsTheWindowOnlyWithTheLeftButtonAlone) {
    const struct {
        const char* what;
        Qt::MouseButtons buttons;
        Qt::KeyboardModifiers modifiers;
        bool moves;
    } cases[] = {
        {"left", Qt::LeftButton, Qt::NoModifier, true},
        {"left with Shift", Qt::LeftButton, Qt::ShiftModifier, false},
        {"left with Ctrl", Qt::LeftButton, Qt::ControlModifier, false},
        {"left with Alt", Qt::LeftButton, Qt::AltModifier, false},
        {"left with Meta", Qt::LeftButton, Qt::MetaModifier, false},
        {"left and right", Qt::LeftButton | Qt::RightButton, Qt::NoModifier, false},
        {"left and middle", Qt::LeftButton | Qt::MiddleButton, Qt::NoModifier, false},
        {"right", Qt::RightButton, Qt::NoModifier, false},
        {"no button", Qt::NoButton, Qt::NoModifier, false},
    };
    TMainForm form;
    QWidget* caption = Control(form, "CaptionPanel");
    ASSERT_NE(caption, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Reset for each case, so every expected position is measured from 100,100.
        form.move(100, 100);
        const QPoint grip(200, 20);
        const QPoint gripOnScreen = caption->mapToGlobal(grip);
        // Pressing the right button is used only when the right button is held without the left.
        // The no-button case also presses the left button, but its moves carry no buttons.
        const Qt::MouseButton pressed = c.buttons & Qt::RightButton && !(c.buttons & Qt::LeftButton)
                                            ? Qt::RightButton
                                            : Qt::LeftButton;
        QMouseEvent press = MouseEvent(QEvent::MouseButtonPress, caption, grip, pressed, pressed, c.modifiers);
        QApplication::sendEvent(caption, &press);
        // The window follows the pointer from where the drag began, each step.
        for (const QPoint step : {QPoint(30, 40), QPoint(-50, 25)}) {
            QMouseEvent move(QEvent::MouseMove, QPointF(grip + step), QPointF(gripOnScreen + step),
                             Qt::NoButton, c.buttons, c.modifiers);
            QApplication::sendEvent(caption, &move);
            // Each step is measured from the grip, not added to the one before. The second step
            // therefore puts the window at 50,125, not at 80,165.
            EXPECT_EQ(form.pos(), c.moves ? QPoint(100, 100) + step : QPoint(100, 100));
        }
        QMouseEvent release =
            MouseEvent(QEvent::MouseButtonRelease, caption, grip, pressed, Qt::NoButton, c.modifiers);
        QApplication::sendEvent(caption, &release);
    }
}

// The deferred login: disabled from the first show; OK enables the window, any other
// result of the dialog ends the application.
TEST_F(MainFormTest, DeferredLoginKeepsTheWindowDisabledUntilOk) {
    const struct {
        const char* what;
        int result;
        bool signedIn;
    } cases[] = {{"OK", QDialog::Accepted, true}, {"cancel", QDialog::Rejected, false}, {"other", 2, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TMainForm form;
        // A child of the window, as at start-up.
        QDialog dialog(&form);
        bool disabledWhileAsked = false;
        // Records, at the moment the dialog is shown, that the window is disabled while the modal
        // dialog and its field stay usable. Disabling the window must leave its child dialog
        // enabled.
        TOnShow answer(&dialog, [&] {
            disabledWhileAsked = !form.isEnabled() && dialog.isModal() && dialog.isEnabled() &&
                                 Control(dialog, "answer")->isEnabled();
            dialog.done(c.result);
        });
        QLineEdit answerBox(&dialog);
        answerBox.setObjectName(QStringLiteral("answer"));
        form.SetLoginDialog(&dialog);
        form.show();
        EXPECT_FALSE(form.isEnabled());
        // Signed in, the application goes on: this timer ends the loop instead.
        QTimer after(&form);
        QObject::connect(&after, &QTimer::timeout, [&] {
            if (!dialog.isVisible() && form.isEnabled()) QCoreApplication::exit(5);
        });
        after.start(5);
        // 5 comes from the timer after a successful login. On cancel or another result the window
        // ends the loop itself with 0.
        EXPECT_EQ(RunLoop(), c.signedIn ? 5 : 0);
        EXPECT_TRUE(disabledWhileAsked);
        EXPECT_EQ(form.isEnabled(), c.signedIn);
    }
}

TEST_F(MainFormTest, MinimiseAndTheMaximiseGlyphThatDoesNothing) {
    TMainForm form;
    QDialog dialog;
    ShowSignedIn(form, dialog);
    const QRect before = form.geometry();
    QTest::mouseClick(Control(form, "MaxButtonPanel"), Qt::LeftButton);
    // Neither a click nor a double-click on the maximise glyph changes the geometry or the window
    // state.
    QTest::mouseDClick(Control(form, "MaxButtonPanel"), Qt::LeftButton);
    EXPECT_EQ(form.geometry(), before);
    EXPECT_EQ(form.windowState(), Qt::WindowNoState);
    QTest::mouseClick(Control(form, "MinButtonPanel"), Qt::LeftButton);
    EXPECT_TRUE(form.windowState() & Qt::WindowMinimized);
    EXPECT_EQ(form.size(), QSize(950, 650));
}

TEST_F(MainFormTest, CloseEndsTheLoopAtOnce) {
    TMainForm form;
    QDialog dialog;
    ShowSignedIn(form, dialog);
    QTimer::singleShot(0, &form, [&] { QTest::mouseClick(Control(form, "CloseButtonPanel"), Qt::LeftButton); });
    EXPECT_EQ(RunLoop(), 0);
    // The right button is no click.
    QTimer::singleShot(0, &form, [&] { QTest::mouseClick(Control(form, "CloseButtonPanel"), Qt::RightButton); });
    // The right click must not end the loop, so the only way out is this timer with 3 after 50 ms.
    QTimer::singleShot(50, &form, [] { QCoreApplication::exit(3); });
    EXPECT_EQ(RunLoop(), 3);
}

TEST_F(MainFormTest, DeferredFocusGoesToTheSearchBoxWhenItCanTakeIt) {
    for (const bool editEnabled : {true, false}) {
        SCOPED_TRACE(editEnabled);
        TMainForm form;
        QDialog dialog;
        ShowSignedIn(form, dialog);
        QWidget* edit = Control(form, "SearchEdit");
        // Focus is moved away first, so only the timer can bring it back to the search box.
        Control(form, "ScrollBox1")->setFocus();
        edit->setEnabled(editEnabled);
        QTimer* timer = Control<QTimer>(form, "Timer_SetFocus");
        timer->start();
        QTimer done(&form);
        QObject::connect(&done, &QTimer::timeout, [&] {
            // The loop ends once the focus timer is no longer active, which the test takes to mean
            // it has fired.
            if (!timer->isActive()) QCoreApplication::exit(0);
        });
        done.start(20);
        EXPECT_EQ(RunLoop(), 0);
        EXPECT_EQ(form.focusWidget() == edit, editEnabled);
    }
}

TEST_F(MainFormTest, WorkersReachTheWindowThroughItsHandleUntilItIsDestroyed) {
    HWND handle = 0;
    {
        TMainForm form;
        handle = form.Handle();
        EXPECT_TRUE(IsWindow(handle));
        // A worker's message runs on the window's thread while the worker waits.
        std::atomic<bool> answered{false};
        LRESULT result = -1;
        std::thread worker([&] {
            // Blocks the worker thread until the window's thread has handled the message. The loop
            // must therefore keep running, with the poll watching for the answer.
            result = SendMessage(handle, WM_USER + 50, 0, 0);
            answered = true;
        });
        QTimer poll(&form);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (answered) QCoreApplication::exit(0);
        });
        poll.start(5);
        EXPECT_EQ(RunLoop(), 0);
        worker.join();
        EXPECT_EQ(result, 0);
    }
    EXPECT_FALSE(IsWindow(handle));
    // Sending to a destroyed handle still returns 0 and does not reach the destroyed window.
    EXPECT_EQ(SendMessage(handle, WM_USER + 50, 0, 0), 0);
}

TEST_F(MainFormTest, SevenZipLibraryIsTheSystemsWhenNoneIsBesideTheProgram) {
    // Cleared so the value seen after creation can only come from the window.
    SevenZipDllPath.clear();
    TMainForm form;
    EXPECT_EQ(SevenZipDllPath, "/usr/lib/p7zip/7z.so");
}

std::string RunAndRead(const std::string& command, int& exitStatus) {
    FILE* pipe = popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    std::string output;
    char buffer[256];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
    const int status = pclose(pipe);
    // Gives -1 when the command did not end normally, for example when it was killed by a signal.
    exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return output;
}

TEST_F(MainFormTest, VersionLabelFromTheExecutablesVersion) {
    TMainForm form;
    EXPECT_EQ(Control<QLabel>(form, "lbl_CaptionVer")->text(),
              QStringLiteral("当前版本：") + QStringLiteral(TALLOWFEN_TEST_VERSION));
    // A program without an embedded version shows the prefix alone.
    int status = 0;
    // The probe program carries no embedded version. Its output must be the prefix alone, followed
    // by a newline.
    const std::string output = RunAndRead(std::string("'") + TALLOWFEN_LABEL_PROBE_PATH + "'", status);
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(output, "当前版本：\n");
}

// The version query must not need a display: the variable is cleared on purpose.
TEST(MainFormProgram, VersionOptionPrintsWithoutAWindow) {
    int status = 0;
    // env -u removes the three display variables. 2>&1 merges standard error into the output, so
    // any warning printed would break the exact match.
    const std::string output = RunAndRead(std::string("env -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY '") +
                                              TALLOWFEN_CLIENT_PATH + "' --version 2>&1",
                                          status);
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(output, std::string("tallowfen ") + TALLOWFEN_TEST_VERSION + "\n");
}

}  // namespace
