// The result list's tools in the main window, offscreen: the filter box and the sort
// box deciding which tiles show and where, with the category filter; the count
// through a batch, a filter and a paging pass; the recent searches; the tile menu;
// and the shortcuts.
#include "QtTestApplication.h"
#include "ScriptedServer.h"
#include "WindowUnderTest.h"

#include "platform/TextCodec.h"
#include "search/UnitLocalFun.h"
#include "settings/SearchHistory.h"
#include "settings/UnitGlobalVars.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <clocale>
#include <ostream>

// Lets gtest print QString values as readable UTF-8 text in failure messages.
inline void PrintTo(const QString& text, std::ostream* os) { *os << text.toStdString(); }

namespace {

// A server on 127.0.0.1 that reads each request and never answers: a search started
// here stays in its first pass until the test sends its codes.
class TSilentServer : public TScriptedServer {
public:
    // Each of the 64 scripted connections reads one request and then stalls, so a test can open up
    // to 64 connections that never receive a reply.
    TSilentServer() {
        for (int i = 0; i < 64; ++i) AddConnection(TScript().ExpectRequest().Stall());
    }
};

class ResultToolsWindowTest : public ::testing::Test {
protected:
    // The whole suite runs under the C.UTF-8 locale, and it stops in setup if that locale is
    // unavailable; TearDownTestSuite puts back the plain C locale for whatever runs next.
    static void SetUpTestSuite() { ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr); }
    static void TearDownTestSuite() { std::setlocale(LC_ALL, "C"); }

    // The order matters: the global search state is reset, all four endpoint roots are pointed at
    // the silent server so any request stalls, and errors recorded earlier are drained so that
    // TearDown counts only this test's; only then is the window built and its history file path
    // read.
    void SetUp() override {
        ResetSearchState();
        const std::u16string root = Utf8ToUtf16(FSilent.Url(""));
        SetEndpointRoots({root, root, root, root});
        TQtTestApplication::Instance().TakeErrors();
        W = std::make_unique<TWindowUnderTest>();
        HistoryFile = W->SearchHistoryFile();
    }
    void TearDown() override {
        // The window is destroyed before the error check so that anything it reports while closing
        // is counted too.
        W.reset();
        SetEndpointRoots(DefaultEndpointRoots());
        EXPECT_EQ(TQtTestApplication::Instance().TakeErrors(), std::vector<std::string>());
        // Global search state is reset again so that flags a test changed, such as the detail
        // interval, do not leak into the next test.
        ResetSearchState();
    }

    // Each accessor looks its control up by object name on every call instead of caching a
    // pointer.
    QLineEdit* FilterBox() const { return W->Control<QLineEdit>("FilterEdit"); }
    QComboBox* SortBox() const { return W->Control<QComboBox>("SortBox"); }
    QString Count() const { return W->Control<QLabel>("CountLabel")->text(); }
    QListWidget* Recent() const { return W->Control<QListWidget>("RecentList"); }
    QLineEdit* SearchBox() const { return W->Control<QLineEdit>("SearchEdit"); }

    // The records stay alive here as in the search's result list: tiles only refer to them.
    void Listed(const std::vector<TSearchObjRef>& records) {
        // The records are kept before the batch is sent, and the progress, batch and done codes
        // together form one complete pass, so the count label settles on the final numbers.
        Records.insert(Records.end(), records.begin(), records.end());
        W->SendCode(ThreadOverProgress, static_cast<LPARAM>(records.size()));
        W->SendBatch(records);
        W->SendCode(ThreadOverDone);
    }

    // The titles of the tiles shown, in the order of their places (rows, then columns).
    QStringList ShownTitles() const {
        // Hidden tiles are left out, and sorting by (y, x) reads the tiles' places row by row,
        // left to right, which yields display order whatever order the tile list holds.
        std::vector<const TRPartLayoutGroup*> shown;
        for (const TRPartLayoutGroup* tile : W->Tiles())
            if (!tile->isHidden()) shown.push_back(tile);
        std::sort(shown.begin(), shown.end(), [](const TRPartLayoutGroup* a, const TRPartLayoutGroup* b) {
            return std::pair(a->y(), a->x()) < std::pair(b->y(), b->x());
        });
        QStringList titles;
        for (const TRPartLayoutGroup* tile : shown) titles << tile->RCaption();
        return titles;
    }
    QStringList ListTitles() const {
        // All tiles in the list's own order, hidden ones included; sorting must leave this order
        // as the site sent it.
        QStringList titles;
        for (const TRPartLayoutGroup* tile : W->Tiles()) titles << tile->RCaption();
        return titles;
    }
    // One key event per character, as a keyboard or an input method delivers them
    // (QTest's own clicks know ASCII keys only).
    void Type(const QString& text) {
        FilterBox()->setFocus();
        for (const QChar c : text) {
            // Qt::Key_unknown with the character as the event's text makes the line edit insert
            // that text, so each character fires one text change, as typing would.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(FilterBox(), &press);
        }
    }
    TRPartLayoutGroup* Tile(const QString& title) const {
        for (TRPartLayoutGroup* tile : W->Tiles())
            if (tile->RCaption() == title) return tile;
        ADD_FAILURE() << "no tile " << title.toStdString();
        return nullptr;
    }
    // A right click on the tile's size text, as the window system delivers it.
    QMenu* OpenMenu(TRPartLayoutGroup* tile) {
        QWidget* part = tile->findChild<QWidget*>(QStringLiteral("RSizeLabel"));
        const QPoint inside(2, 2);
        // The event's local position (2, 2) is mapped to global coordinates, matching a real right
        // click inside the size label.
        QContextMenuEvent event(QContextMenuEvent::Mouse, inside, part->mapToGlobal(inside));
        QApplication::sendEvent(part, &event);
        // The menu is found by object name anywhere under the form, and the result is nullptr if
        // the click opened none.
        return W->Form().findChild<QMenu*>(QStringLiteral("TileMenu"));
    }
    static void Choose(QMenu* menu, const char* entry) {
        // An ASSERT in a void helper returns only from the helper, so the calling test goes on
        // after a missing menu or entry.
        ASSERT_NE(menu, nullptr);
        QAction* action = menu->findChild<QAction*>(QString::fromLatin1(entry));
        ASSERT_NE(action, nullptr) << entry;
        // trigger() runs the entry's handler synchronously, so its effects can be checked right
        // after Choose returns.
        action->trigger();
        menu->close();
        // Gone before the next right click looks for its menu.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Members are destroyed in reverse order: W, declared last, goes first, so the window dies
    // before the records its tiles refer to and before the server it may still hold connections
    // to.
    TSilentServer FSilent;
    std::string HistoryFile;
    std::vector<TSearchObjRef> Records;
    std::unique_ptr<TWindowUnderTest> W;
};

std::vector<TSearchObjRef> Films() {
    // The sizes come in several written forms; the third is unreadable, and the second and fifth
    // both read as 700 MB.
    return {NewRecord(u"Avatar.2009.1080p.MKV", u"/d/1.html", u"文件大小：8.5 GB"),
            NewRecord(u"avatar soundtrack.flac", u"/d/2.html", u"文件大小：700MB"),
            NewRecord(u"Avatar making of.rar", u"/d/3.html", u"文件大小：未知"),
            NewRecord(u"阿凡达 Avatar 国语.mp4", u"/d/4.html", u"文件大小：1,234.56 MB"),
            NewRecord(u"Titanic.avi", u"/d/5.html", u"约 700 MB")};
}

// ---- filter ---------------------------------------------------------------------

TEST_F(ResultToolsWindowTest, TheFilterKeepsTilesHoldingEveryWordInAnyAsciiCase) {
    Listed(Films());
    EXPECT_EQ(Count(), QStringLiteral("显示 5 / 共 5"));
    // Case is ignored for ASCII, so "AVATAR" matches four titles and leaves out only Titanic.avi.
    Type(QStringLiteral("AVATAR"));
    EXPECT_EQ(ShownTitles(), QStringList({"Avatar.2009.1080p.MKV", "avatar soundtrack.flac", "Avatar making of.rar",
                                          "阿凡达 Avatar 国语.mp4"}));
    EXPECT_EQ(Count(), QStringLiteral("显示 4 / 共 5"));
    // Laid out again by the design's rule: two columns from (5, 10), rows 65 apart.
    EXPECT_EQ(W->ShownTilePlaces(), (std::vector<QPoint>{{5, 10}, {314, 10}, {5, 75}, {314, 75}}));

    // The box now reads "AVATAR 阿凡达", and a tile must hold every word, so only the Chinese title
    // is left; it moves up to the first place at (5, 10).
    Type(QStringLiteral(" 阿凡达"));
    EXPECT_EQ(ShownTitles(), QStringList({"阿凡达 Avatar 国语.mp4"}));
    EXPECT_EQ(W->ShownTilePlaces(), (std::vector<QPoint>{{5, 10}}));
    EXPECT_EQ(Count(), QStringLiteral("显示 1 / 共 5"));

    // Escape empties the box: everything shows again.
    QTest::keyClick(FilterBox(), Qt::Key_Escape);
    EXPECT_TRUE(FilterBox()->text().isEmpty());
    EXPECT_EQ(ShownTitles(), ListTitles());
    EXPECT_EQ(Count(), QStringLiteral("显示 5 / 共 5"));
}

TEST_F(ResultToolsWindowTest, ATileShowsWhenItPassesTheFilterAndTheCategory) {
    Listed(Films());
    // Video holds the .MKV, .mp4 and .avi tiles: 3 of 5.
    TWindowUnderTest::Click(W->Control("Image2"));   // video
    EXPECT_EQ(Count(), QStringLiteral("显示 3 / 共 5"));
    Type(QStringLiteral("avatar"));
    EXPECT_EQ(ShownTitles(), QStringList({"Avatar.2009.1080p.MKV", "阿凡达 Avatar 国语.mp4"}));
    EXPECT_EQ(Count(), QStringLiteral("显示 2 / 共 5"));
    // The filter text stays in place across category changes: "avatar" with music leaves only the
    // .flac tile.
    TWindowUnderTest::Click(W->Control("Image3"));   // music
    EXPECT_EQ(ShownTitles(), QStringList({"avatar soundtrack.flac"}));
    // "All" drops the category, so the filter alone decides: 4 of 5.
    TWindowUnderTest::Click(W->Control("Image1"));   // all
    EXPECT_EQ(Count(), QStringLiteral("显示 4 / 共 5"));
}

// ---- sort -----------------------------------------------------------------------

TEST_F(ResultToolsWindowTest, SortingChangesOnlyTheOrderOfLayout) {
    Listed(Films());
    const QStringList siteOrder = ListTitles();
    // 8.5 GB is 8704 MB, which beats 1,234.56 MB, and the unreadable size goes to the end.
    SortBox()->setCurrentIndex(1);   // 大小
    // 8.5 GB, 1,234.56 MB, then 700MB and 约 700 MB in the site's order, the unreadable last.
    EXPECT_EQ(ShownTitles(), QStringList({"Avatar.2009.1080p.MKV", "阿凡达 Avatar 国语.mp4", "avatar soundtrack.flac",
                                          "Titanic.avi", "Avatar making of.rar"}));
    EXPECT_EQ(Tile("Avatar.2009.1080p.MKV")->pos(), QPoint(5, 10));
    // The fifth tile in two columns falls in the third row: y = 10 + 2 × 65 = 140, and x = 5.
    EXPECT_EQ(Tile("Avatar making of.rar")->pos(), QPoint(5, 140));
    EXPECT_EQ(ListTitles(), siteOrder);   // the list keeps the site's order

    Type(QStringLiteral("avatar"));
    EXPECT_EQ(ShownTitles(), QStringList({"Avatar.2009.1080p.MKV", "阿凡达 Avatar 国语.mp4", "avatar soundtrack.flac",
                                          "Avatar making of.rar"}));
    SortBox()->setCurrentIndex(2);   // 名称
    // Only the count is checked for the name order; the filter still holds it to the four avatar
    // tiles.
    EXPECT_EQ(ShownTitles().size(), 4);
    SortBox()->setCurrentIndex(0);   // 默认
    // Going back to the default order gives site order again, while the filter still leaves out
    // Titanic.avi.
    EXPECT_EQ(ShownTitles(), QStringList({"Avatar.2009.1080p.MKV", "avatar soundtrack.flac", "Avatar making of.rar",
                                          "阿凡达 Avatar 国语.mp4"}));
}

// ---- count ----------------------------------------------------------------------

TEST_F(ResultToolsWindowTest, TheCountFollowsBatchesFiltersAndPaging) {
    W->SendCode(ThreadOverProgress, 6);
    W->SendBatch(NewRecords(2, u"mkv"));
    // The count follows each batch as it arrives, before the pass is done.
    EXPECT_EQ(Count(), QStringLiteral("显示 2 / 共 2"));
    W->SendBatch(NewRecords(2, u"rar", 2));
    EXPECT_EQ(Count(), QStringLiteral("显示 4 / 共 4"));
    W->SendCode(ThreadOverDone);
    Type(QStringLiteral("mkv"));
    // Two of the four tiles pass the "mkv" filter, so the shown count lags the total.
    EXPECT_EQ(Count(), QStringLiteral("显示 2 / 共 4"));

    // A paging pass: its tiles count as they come, the filter applies to them too.
    W->SendCode(ThreadOverProgress, 2);
    W->SendBatch(NewRecords(2, u"mkv", 4));
    // The paging pass's two new tiles also pass the filter and join the earlier ones: 4 of 6
    // shown.
    EXPECT_EQ(Count(), QStringLiteral("显示 4 / 共 6"));
    W->SendCode(ThreadOverDone);
    // The closing code of the pass leaves the count as it was.
    EXPECT_EQ(Count(), QStringLiteral("显示 4 / 共 6"));
    EXPECT_EQ(ShownTitles().size(), 4);
}

// ---- recent searches ------------------------------------------------------------

TEST_F(ResultToolsWindowTest, EachSearchStartedIsRecordedAndAClickSearchesAgain) {
    // The surrounding spaces are trimmed before the search is recorded, both in the list and in
    // the history file.
    W->TypeSearchText(QStringLiteral("  avatar "));
    W->ClickSearch();
    ASSERT_EQ(Recent()->count(), 1);
    EXPECT_EQ(Recent()->item(0)->text(), QStringLiteral("avatar"));
    EXPECT_EQ(ReadSearchHistory(HistoryFile), (std::vector<std::u16string>{u"avatar"}));
    // Ends the pass so that the next search can start.
    W->SendCode(ThreadOverNothing);

    W->TypeSearchText(QStringLiteral("阿凡达"));
    W->ClickSearch();
    W->SendCode(ThreadOverNothing);
    ASSERT_EQ(Recent()->count(), 2);
    // The newest search takes the top row.
    EXPECT_EQ(Recent()->item(0)->text(), QStringLiteral("阿凡达"));

    // A click on "avatar": into the box, a search, and it moves to the top.
    const QRect second = Recent()->visualItemRect(Recent()->item(1));
    QTest::mouseClick(Recent()->viewport(), Qt::LeftButton, {}, second.center());
    QCoreApplication::processEvents();
    EXPECT_EQ(SearchBox()->text(), QStringLiteral("avatar"));
    // A disabled search button shows that the click started a new search, not just a fill of the
    // box.
    EXPECT_FALSE(W->Control("SearchButtonPanel")->isEnabled());   // the first pass runs
    // Searching again moves "avatar" to the top of the history without adding a duplicate.
    EXPECT_EQ(ReadSearchHistory(HistoryFile), (std::vector<std::u16string>{u"avatar", u"阿凡达"}));

    // While that pass runs a click does nothing, not even to the box.
    const QRect other = Recent()->visualItemRect(Recent()->item(1));
    QTest::mouseClick(Recent()->viewport(), Qt::LeftButton, {}, other.center());
    QCoreApplication::processEvents();
    EXPECT_EQ(SearchBox()->text(), QStringLiteral("avatar"));
    EXPECT_EQ(ReadSearchHistory(HistoryFile), (std::vector<std::u16string>{u"avatar", u"阿凡达"}));
    // Ends the running pass so the test leaves no search in flight.
    W->SendCode(ThreadOverNothing);
}

TEST_F(ResultToolsWindowTest, TheSearchGuardsApplyToARecentSearch) {
    WriteSearchHistory(HistoryFile, {u"kept"});
    // Loading the history from the file fills the list before any search is started.
    W->Form().SetSearchHistoryFile(HistoryFile);
    ASSERT_EQ(Recent()->count(), 1);
    // IsLoggedIn is global state, so it is set back to true at the end for the tests that follow.
    IsLoggedIn = false;
    QTest::mouseClick(Recent()->viewport(), Qt::LeftButton, {}, Recent()->visualItemRect(Recent()->item(0)).center());
    QCoreApplication::processEvents();
    EXPECT_EQ(SearchBox()->text(), QStringLiteral("kept"));
    // The box is filled, but the login guard stops the search, so the button stays enabled and the
    // history keeps its order.
    EXPECT_TRUE(W->Control("SearchButtonPanel")->isEnabled());   // no search without a login
    EXPECT_EQ(ReadSearchHistory(HistoryFile), (std::vector<std::u16string>{u"kept"}));
    IsLoggedIn = true;
}

// ---- tile menu ------------------------------------------------------------------

TEST_F(ResultToolsWindowTest, CopyingAKnownLinkTakesItAsItIs) {
    Listed(Films());
    TRPartLayoutGroup* tile = Tile("Titanic.avi");
    tile->SetEMuleAddr(QStringLiteral("ed2k://|file|Titanic.avi|1|ABC|/"));
    Choose(OpenMenu(tile), "CopyLinkAction");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("ed2k://|file|Titanic.avi|1|ABC|/"));
    // A known link is copied without a detail fetch and without any call to the download agent.
    EXPECT_TRUE(W->DetailStarts.empty());
    EXPECT_TRUE(W->Agents.Calls.empty());
}

TEST_F(ResultToolsWindowTest, CopyingAnUnknownLinkFetchesItAndCopiesInsteadOfHandingOver) {
    Listed(Films());
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    TRPartLayoutGroup* tile = Tile("Titanic.avi");
    // Within the interval from the window's creation: refused as a download click is.
    Choose(OpenMenu(tile), "CopyLinkAction");
    EXPECT_TRUE(W->DetailStarts.empty());
    // The first attempt comes too soon after the window's creation and gets the same hint a
    // download click would get.
    ASSERT_EQ(W->HintTexts(), (std::vector<QString>{QStringLiteral("下载速度太快！请15秒后重试！")}));

    // With the interval set negative, the next attempt is no longer refused.
    DetailIntervalSeconds = -1;
    Choose(OpenMenu(tile), "CopyLinkAction");
    ASSERT_EQ(W->DetailStarts.size(), 1u);
    EXPECT_EQ(W->DetailStarts[0].FromType, 1);
    EXPECT_EQ(tile->RStatus(), QStringLiteral("正在获取下载地址..."));
    const TSearchObjRef record = W->DetailStarts[0].Record;
    // The address is put on the record before the reply, and a reply with an empty error string
    // counts as a success.
    record->eMuleAddr = u"ed2k://|file|Titanic.avi|2|DEF|/";
    W->SendDetailReply(DetailSingleReply, record, "");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("ed2k://|file|Titanic.avi|2|DEF|/"));
    EXPECT_EQ(tile->EMuleAddr(), QStringLiteral("ed2k://|file|Titanic.avi|2|DEF|/"));
    EXPECT_EQ(tile->RStatus(), QStringLiteral("获取完成"));
    // A copy only fills the clipboard and the tile; it never hands the link to the download agent.
    EXPECT_TRUE(W->Agents.Calls.empty());   // nothing handed over

    // A download click afterwards hands the link over at once.
    W->ClickDownload(tile);
    // The link is known now, so the download needs no fetch and goes straight to the agent as
    // create, add, commit, release.
    EXPECT_EQ(W->Agents.Calls, (std::vector<std::string>{"create", "add ed2k://|file|Titanic.avi|2|DEF|/", "commit",
                                                         "release"}));
}

TEST_F(ResultToolsWindowTest, CopyingUnderTheLimitOfThreeFetchesShowsTheHint) {
    Listed(Films());
    DetailIntervalSeconds = -1;
    for (const char* title : {"Avatar.2009.1080p.MKV", "avatar soundtrack.flac", "Avatar making of.rar"})
        W->ClickDownload(Tile(title));
    ASSERT_EQ(W->DetailStarts.size(), 3u);
    Choose(OpenMenu(Tile("Titanic.avi")), "CopyLinkAction");
    // Three fetches are already running, so the copy starts no fourth one and the limit hint
    // appears instead.
    EXPECT_EQ(W->DetailStarts.size(), 3u);
    EXPECT_TRUE(W->Control("lbl_MaxLimitHint")->isVisible());
}

TEST_F(ResultToolsWindowTest, AFailedFetchCopiesNothing) {
    Listed(Films());
    DetailIntervalSeconds = -1;
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    Choose(OpenMenu(Tile("Titanic.avi")), "CopyLinkAction");
    ASSERT_EQ(W->DetailStarts.size(), 1u);
    // A non-empty error string makes the reply a failure.
    W->SendDetailReply(DetailSingleReply, W->DetailStarts[0].Record, "E");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    EXPECT_EQ(Tile("Titanic.avi")->RStatus(), QStringLiteral("获取失败"));
    // The next download click is a plain one again: fetched and handed over.
    W->ClickDownload(Tile("Titanic.avi"));
    ASSERT_EQ(W->DetailStarts.size(), 2u);
    W->DetailStarts[1].Record->eMuleAddr = u"ed2k://|file|t|1|A|/";
    W->SendDetailReply(DetailSingleReply, W->DetailStarts[1].Record, "");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    // The failed copy leaves nothing pending: the next click fetches and hands the link over (four
    // agent calls) without touching the clipboard.
    EXPECT_EQ(W->Agents.Calls.size(), 4u);
}

TEST_F(ResultToolsWindowTest, DownloadFromTheMenuIsTheTilesArrow) {
    Listed(Films());
    DetailIntervalSeconds = -1;
    Choose(OpenMenu(Tile("Titanic.avi")), "DownloadAction");
    ASSERT_EQ(W->DetailStarts.size(), 1u);
    // Fetching: the arrow does nothing now, nor does the menu's entry.
    Choose(OpenMenu(Tile("Titanic.avi")), "DownloadAction");
    EXPECT_EQ(W->DetailStarts.size(), 1u);
    W->DetailStarts[0].Record->eMuleAddr = u"ed2k://|file|t|1|A|/";
    W->SendDetailReply(DetailSingleReply, W->DetailStarts[0].Record, "");
    EXPECT_EQ(W->Agents.Calls, (std::vector<std::string>{"create", "add ed2k://|file|t|1|A|/", "commit", "release"}));
}

TEST_F(ResultToolsWindowTest, TheCheckedTilesKnownLinksAreCopiedOnePerLine) {
    Listed(Films());
    QMenu* single = OpenMenu(Tile("Titanic.avi"));
    ASSERT_NE(single, nullptr);
    // With no tiles checked, the menu lacks the entry for copying checked links.
    EXPECT_EQ(single->findChild<QAction*>(QStringLiteral("CopyCheckedLinksAction")), nullptr);
    single->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    Tile("Avatar.2009.1080p.MKV")->SetEMuleAddr(QStringLiteral("ed2k://|file|a|1|A|/"));
    Tile("Titanic.avi")->SetEMuleAddr(QStringLiteral("ed2k://|file|t|2|T|/"));
    // Only checked tiles count, so this tile's link stays out of the clipboard.
    Tile("Avatar making of.rar")->SetEMuleAddr(QStringLiteral("ed2k://|file|m|3|M|/"));   // not checked
    for (const char* title : {"Avatar.2009.1080p.MKV", "avatar soundtrack.flac", "Titanic.avi"})
        Tile(title)->SetRChecked(true);
    // Three tiles are checked, but the soundtrack has no known link and is skipped; the other two
    // come in list order, one per line.
    Choose(OpenMenu(Tile("avatar soundtrack.flac")), "CopyCheckedLinksAction");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("ed2k://|file|a|1|A|/\ned2k://|file|t|2|T|/"));
}

TEST_F(ResultToolsWindowTest, TheDetailPageOpensInTheBrowserAndAFailureIsTold) {
    Listed({NewRecord(u"a.rar", u"http://site.example/d/1.html"), NewRecord(u"b.rar", u"/d/2.html")});
    std::vector<std::string> opened;
    bool opens = true;
    // The opener is replaced, so the test records each address instead of launching a browser, and
    // `opens` chooses whether the opening succeeds.
    W->Form().SetWebPageOpener([&](const std::string& url) {
        opened.push_back(url);
        return opens;
    });
    Choose(OpenMenu(Tile("a.rar")), "OpenDetailPageAction");
    // A path alone is made whole with the site's root.
    Choose(OpenMenu(Tile("b.rar")), "OpenDetailPageAction");
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], "http://site.example/d/1.html");
    // The relative path is joined to SiteRootUrl with a single slash.
    EXPECT_EQ(opened[1], Utf16ToUtf8(SiteRootUrl) + "/d/2.html");
    EXPECT_TRUE(W->Hints.empty());
    opens = false;
    // When the opener reports failure, the window shows a hint about the default browser.
    Choose(OpenMenu(Tile("a.rar")), "OpenDetailPageAction");
    EXPECT_EQ(W->HintTexts(), (std::vector<QString>{QStringLiteral("无法打开详情页！请检查是否已设置默认浏览器。")}));
}

TEST_F(ResultToolsWindowTest, ARightClickBesideTheTilesOpensNoMenu) {
    Listed(Films());
    QWidget* content = W->Control("ScrollBox1Content");
    // The columns start at x = 5 and x = 314, so x = 300 lies between the tiles.
    const QPoint empty(300, 30);   // in the gap between the two columns
    QContextMenuEvent event(QContextMenuEvent::Mouse, empty, content->mapToGlobal(empty));
    QApplication::sendEvent(content, &event);
    EXPECT_EQ(W->Form().findChild<QMenu*>(QStringLiteral("TileMenu")), nullptr);
}

// ---- keyboard -------------------------------------------------------------------

TEST_F(ResultToolsWindowTest, CtrlFFocusesTheFilterAndCtrlLTheSearchBox) {
    W->Form().activateWindow();
    // Window shortcuts need an active window; without waiting for it, the key clicks below could
    // go nowhere.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&W->Form()));
    SearchBox()->setFocus();
    // The shortcut is sent to the form while the search box has focus, so it must work at window
    // level, not only inside the filter box.
    QTest::keyClick(&W->Form(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(FilterBox()->hasFocus());
    QTest::keyClick(&W->Form(), Qt::Key_L, Qt::ControlModifier);
    EXPECT_TRUE(SearchBox()->hasFocus());
}

}  // namespace
