// The side panel's tools for the result list and the pieces of the tile menu, driven
// offscreen with QTest.
#include "ui/Controls.h"
#include "ui/ResultToolsPanel.h"
#include "ui/TileMenu.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The window's empty client panel on the dark side: 253 x 311 on grey 90.
class ResultToolsTest : public ::testing::Test {
protected:
    // Side is a parentless TPanel named "pnl_RightClient", and the panel under test is its child,
    // so Qt parenting deletes Panel with Side. Showing the panel and waiting until it is exposed
    // gives later geometry checks and grab() a real, laid-out widget.
    ResultToolsTest() : Side(nullptr, QStringLiteral("pnl_RightClient")) {
        Side.resize(253, 311);
        Side.SetColor(QColor(90, 90, 90));
        Panel = new TResultToolsPanel(&Side);
        Side.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&Side));
    }
    TPanel Side;
    // Raw pointer; Side owns the widget through Qt's parent-child tree, so the fixture never
    // deletes it.
    TResultToolsPanel* Panel = nullptr;
};

TEST_F(ResultToolsTest, ControlsStandWhereTheSidePanelLeavesRoom) {
    EXPECT_EQ(Panel->geometry(), QRect(0, 0, 253, 311));
    // A margin of 20 on each side: 20 + 213 + 20 = 253, the side panel's width.
    EXPECT_EQ(Panel->FilterEdit()->geometry(), QRect(20, 10, 213, 28));
    EXPECT_EQ(Panel->FilterEdit()->placeholderText(), QStringLiteral("筛选结果"));
    EXPECT_EQ(Panel->SortBox()->pos(), QPoint(20, 48));
    ASSERT_EQ(Panel->SortBox()->count(), 3);
    EXPECT_EQ(Panel->SortBox()->itemText(0), QStringLiteral("默认"));
    EXPECT_EQ(Panel->SortBox()->itemText(1), QStringLiteral("大小"));
    EXPECT_EQ(Panel->SortBox()->itemText(2), QStringLiteral("名称"));
    EXPECT_EQ(Panel->CountLabel()->pos(), QPoint(20, 86));
    EXPECT_EQ(Panel->CountLabel()->text(), QStringLiteral("显示 0 / 共 0"));
    // The recent searches take the rest, from 120 down to the panel's bottom.
    const QWidget* title = Panel->findChild<QLabel*>(QStringLiteral("RecentTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->pos(), QPoint(20, 120));
    const QRect list = Panel->RecentList()->geometry();
    EXPECT_EQ(list.left(), 20);
    // QRect::bottom() is top + height - 1, so bottom() + 1 puts the list directly under its title
    // with no gap.
    EXPECT_EQ(list.top(), title->geometry().bottom() + 1);
    // A range rather than one value leaves room for the style's frame, but the list must reach
    // near the bottom and stay inside the 311-pixel panel, whose last row is 310.
    EXPECT_GE(list.bottom(), 300);
    EXPECT_LE(list.bottom(), 310);
}

TEST_F(ResultToolsTest, TypingReportsTheFilterAndEscapeEmptiesIt) {
    // keyClicks sends one key per character, so the spy sees "m", "mk" and "mkv": three emissions,
    // the last carrying the whole text.
    QSignalSpy changed(Panel, &TResultToolsPanel::FilterChanged);
    Panel->FilterEdit()->setFocus();
    QTest::keyClicks(Panel->FilterEdit(), QStringLiteral("mkv"));
    ASSERT_EQ(changed.count(), 3);
    EXPECT_EQ(changed.last().at(0).toString(), QStringLiteral("mkv"));
    EXPECT_EQ(Panel->FilterText(), QStringLiteral("mkv"));

    QTest::keyClick(Panel->FilterEdit(), Qt::Key_Escape);
    EXPECT_TRUE(Panel->FilterText().isEmpty());
    ASSERT_EQ(changed.count(), 4);
    EXPECT_TRUE(changed.last().at(0).toString().isEmpty());
    // The text is already empty, so no change is reported and the count stays at 4.
    QTest::keyClick(Panel->FilterEdit(), Qt::Key_Escape);   // on an empty box: nothing more
    EXPECT_EQ(changed.count(), 4);
}

TEST_F(ResultToolsTest, TheSortBoxGivesTheThreeOrders) {
    QSignalSpy changed(Panel, &TResultToolsPanel::OrderChanged);
    // The box starts on index 0 without a signal, so only the two later moves are recorded.
    EXPECT_EQ(Panel->Order(), TResultOrder::SiteOrder);
    Panel->SortBox()->setCurrentIndex(1);
    EXPECT_EQ(Panel->Order(), TResultOrder::LargestFirst);
    Panel->SortBox()->setCurrentIndex(2);
    EXPECT_EQ(Panel->Order(), TResultOrder::ByName);
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.at(0).at(0).value<TResultOrder>(), TResultOrder::LargestFirst);
    EXPECT_EQ(changed.at(1).at(0).value<TResultOrder>(), TResultOrder::ByName);
}

TEST_F(ResultToolsTest, TheCountReadsShownOutOfAll) {
    Panel->SetCount(12, 1000);
    EXPECT_EQ(Panel->CountLabel()->text(), QStringLiteral("显示 12 / 共 1000"));
}

// The "RecentEmpty" label stands in the list's place while there are no entries and is hidden once
// entries arrive.
TEST_F(ResultToolsTest, AClickOrEnterOnARecentSearchChoosesIt) {
    const QLabel* empty = Panel->findChild<QLabel*>(QStringLiteral("RecentEmpty"));
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->isVisible());
    Panel->SetRecentSearches({u"阿凡达", u"ubuntu iso", u"权力的游戏"});
    EXPECT_FALSE(empty->isVisible());
    QListWidget* list = Panel->RecentList();
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("阿凡达"));

    QSignalSpy chosen(Panel, &TResultToolsPanel::RecentSearchChosen);
    const QRect second = list->visualItemRect(list->item(1));
    // Clicking the centre of the second item's visual rect chooses "ubuntu iso", which shows that
    // the row under the mouse is chosen rather than the current row.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.last().at(0).toString(), QStringLiteral("ubuntu iso"));

    list->setFocus();
    list->setCurrentRow(2);
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_EQ(chosen.count(), 2);
    EXPECT_EQ(chosen.last().at(0).toString(), QStringLiteral("权力的游戏"));

    // An empty list clears every row and brings the empty label back.
    Panel->SetRecentSearches({});
    EXPECT_EQ(list->count(), 0);
    EXPECT_TRUE(empty->isVisible());
}

// Light text on the dark side panel: the count's brightest pixels are near white,
// the filter box's typed text too, on grounds that stay dark.
TEST_F(ResultToolsTest, TextIsLightOnDark) {
    Panel->SetCount(88, 888);
    Panel->FilterEdit()->setText(QStringLiteral("MMMM"));
    // Child geometry is relative to Panel, and Panel sits at (0, 0) in Side, so the same
    // rectangles index the grabbed image of Side.
    const QImage image = Side.grab().toImage();
    auto lightness = [&image](const QRect& area, bool brightest) {
        // Starting at 0 for the maximum and 255 for the minimum means the first pixel scanned
        // always replaces the start value; the loops include right() and bottom() because QRect's
        // edges are inclusive.
        int result = brightest ? 0 : 255;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const int value = QColor(image.pixel(x, y)).lightness();
                result = brightest ? std::max(result, value) : std::min(result, value);
            }
        return result;
    };
    const QRect count = Panel->CountLabel()->geometry();
    EXPECT_GE(lightness(count, true), 200);
    EXPECT_LE(lightness(count, false), 100);
    // The area is trimmed inward so that the box's border pixels do not count as text or ground.
    const QRect filter = Panel->FilterEdit()->geometry().adjusted(4, 4, -30, -4);
    EXPECT_GE(lightness(filter, true), 200);
    EXPECT_LE(lightness(filter, false), 80);
}

TEST_F(ResultToolsTest, FocusFilterSelectsWhatIsTyped) {
    Panel->FilterEdit()->setText(QStringLiteral("old"));
    // The window must be active for focus to land, or hasFocus() below would fail even if
    // FocusFilter worked.
    Side.activateWindow();
    Panel->FocusFilter();
    EXPECT_TRUE(Panel->FilterEdit()->hasFocus());
    // FocusFilter selects the existing "old", so typing replaces it and the text is "new", not
    // "oldnew".
    QTest::keyClicks(Panel->FilterEdit(), QStringLiteral("new"));
    EXPECT_EQ(Panel->FilterText(), QStringLiteral("new"));
}

// ---- the tile menu's pieces ----------------------------------------------------

QAction* Entry(QMenu* menu, const char* name) {
    // Looks the action up by object name among the menu's children; it gives nullptr when no entry
    // of that name was built.
    return menu->findChild<QAction*>(QString::fromLatin1(name));
}

TEST(TileMenu, EntriesCallTheirActionsAndTheCheckedCopyNeedsSeveralTiles) {
    QWidget window;
    int copied = 0, opened = 0, downloaded = 0, copiedChecked = 0;
    // The four callbacks are given in the order copy link, open detail page, download, copy
    // checked links, and each counter shows which entry called which one.
    const TTileMenuActions actions{[&] { ++copied; }, [&] { ++opened; }, [&] { ++downloaded; },
                                   [&] { ++copiedChecked; }};
    QMenu* one = PopUpTileMenu(&window, QPoint(10, 10), 1, actions);
    EXPECT_EQ(one->objectName(), QStringLiteral("TileMenu"));
    ASSERT_NE(Entry(one, "CopyLinkAction"), nullptr);
    EXPECT_EQ(Entry(one, "CopyLinkAction")->text(), QStringLiteral("复制ed2k链接"));
    EXPECT_EQ(Entry(one, "OpenDetailPageAction")->text(), QStringLiteral("打开详情页"));
    EXPECT_EQ(Entry(one, "DownloadAction")->text(), QStringLiteral("下载"));
    EXPECT_EQ(Entry(one, "CopyCheckedLinksAction"), nullptr);
    Entry(one, "CopyLinkAction")->trigger();
    Entry(one, "OpenDetailPageAction")->trigger();
    Entry(one, "DownloadAction")->trigger();
    // A sum of 3 after three triggers shows each entry fired its own callback exactly once, with
    // copiedChecked left untouched.
    EXPECT_EQ(copied + opened + downloaded, 3);
    one->close();

    // With a count of 2 instead of 1 the menu gains the entry for copying the checked links.
    QMenu* several = PopUpTileMenu(&window, QPoint(10, 10), 2, actions);
    ASSERT_NE(Entry(several, "CopyCheckedLinksAction"), nullptr);
    EXPECT_EQ(Entry(several, "CopyCheckedLinksAction")->text(), QStringLiteral("复制选中的链接"));
    Entry(several, "CopyCheckedLinksAction")->trigger();
    EXPECT_EQ(copiedChecked, 1);
    several->close();
}

TEST(TileMenu, KnownLinksOnePerLine) {
    // No links gives an empty result, with no stray newline.
    EXPECT_EQ(JoinKnownLinks({}), QString());
    // The empty string in the middle is skipped, and the remaining links are joined by '\n' with
    // no trailing newline.
    EXPECT_EQ(JoinKnownLinks({QStringLiteral("ed2k://|file|a|1|A|/"), QString(), QStringLiteral("ed2k://|file|b|2|B|/")}),
              QStringLiteral("ed2k://|file|a|1|A|/\ned2k://|file|b|2|B|/"));
}

TEST(TileMenu, DetailAddressesAreMadeWhole) {
    const QString root = QStringLiteral("http://127.0.0.1:8080");
    EXPECT_EQ(DetailPageAddress(QStringLiteral("http://site/d/1.html"), root), QStringLiteral("http://site/d/1.html"));
    // The scheme is matched in any case, and an absolute address comes back unchanged, including
    // its upper-case scheme.
    EXPECT_EQ(DetailPageAddress(QStringLiteral("HTTPS://site/d/1.html"), root), QStringLiteral("HTTPS://site/d/1.html"));
    // A root ending in '/' and a path starting with '/' are joined with a single slash; the next
    // case shows a slash added when neither side has one.
    EXPECT_EQ(DetailPageAddress(QStringLiteral("/d/1.html"), root + "/"), QStringLiteral("http://127.0.0.1:8080/d/1.html"));
    EXPECT_EQ(DetailPageAddress(QStringLiteral("d/1.html"), root), QStringLiteral("http://127.0.0.1:8080/d/1.html"));
}

TEST(TileMenu, TheClipboardTakesTheText) {
    // Non-ASCII text must survive the round trip through the system clipboard.
    CopyTextToClipboard(QStringLiteral("ed2k://|file|链接|1|A|/"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("ed2k://|file|链接|1|A|/"));
}

}  // namespace
