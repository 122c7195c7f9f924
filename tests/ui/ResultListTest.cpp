// The result list of the main window, offscreen: starting a search, the page workers'
// codes, the layout, the category filter, checking all, paging from the wheel, and
// what happens when a handler reached while tiles are built starts a new search.
#include "QtTestApplication.h"
#include "ScriptedServer.h"
#include "WindowUnderTest.h"

#include "platform/TextCodec.h"
#include "search/SearchStart.h"
#include "search/UnitLocalFun.h"
#include "settings/UnitGlobalVars.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <clocale>
#include <thread>

namespace {

const QString CountFormat = QStringLiteral("共搜索到%s个资源");
const QString SearchFailed = QStringLiteral("搜索出现错误！请重新搜索！");

// A server on 127.0.0.1 that reads each request and never answers: the workers of the
// searches started here wait, and the test sends the codes it means to see.
class TSilentServer : public TScriptedServer {
public:
    TSilentServer() {
        for (int i = 0; i < 64; ++i) AddConnection(TScript().ExpectRequest().Stall());
    }
};

void PointWorkersAt(const TScriptedServer& server) {
    const std::u16string root = Utf8ToUtf16(server.Url(""));
    SetEndpointRoots({root, root, root, root});
}

class ResultListTest : public ::testing::Test {
protected:
    // The keywords go to the site in the code page of the locale, as in the client.
    static void SetUpTestSuite() { ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr); }
    static void TearDownTestSuite() { std::setlocale(LC_ALL, "C"); }

    void SetUp() override {
        ResetSearchState();
        PointWorkersAt(FSilent);
        TQtTestApplication::Instance().TakeErrors();
        W = std::make_unique<TWindowUnderTest>();
    }
    void TearDown() override {
        // Workers still waiting end when the server goes; their messages then reach
        // no window.
        W.reset();
        SetEndpointRoots(DefaultEndpointRoots());
        EXPECT_EQ(TQtTestApplication::Instance().TakeErrors(), std::vector<std::string>());
        ResetSearchState();
    }

    QLabel* CountLabel() const { return W->Control<QLabel>("Lbl_SearchResult"); }
    QWidget* LoadingPanel() const { return W->Control("pnl_LoadRPart"); }
    QScrollArea* ResultArea() const { return W->Control<QScrollArea>("ScrollBox1"); }
    QProgressBar* Progress() const { return W->Control<QProgressBar>("ProgressBar1"); }
    QWidget* SearchButton() const { return W->Control("SearchButtonPanel"); }

    // The list as after a first pass: `records` delivered and laid out.
    void Listed(const std::vector<TSearchObjRef>& records) {
        W->SendCode(ThreadOverProgress, static_cast<LPARAM>(records.size()));
        W->SendBatch(records);
        W->SendCode(ThreadOverDone);
    }

    // Waits until the window has shown `count` message boxes.
    bool WaitForHints(std::size_t count) {
        return QTest::qWaitFor([&] { return W->Hints.size() >= count; }, 20000);
    }

    TSilentServer FSilent;
    // Closes every connection at once: a search ends with code 3.
    TScriptedServer FClosing;
    std::unique_ptr<TWindowUnderTest> W;
};

QImage Pixels(const QPixmap& pixmap) { return pixmap.toImage().convertToFormat(QImage::Format_ARGB32); }

// Which of the four category buttons shows its selected look (-1: none).
int SelectedCategory(TWindowUnderTest& w) {
    const auto skins = w.Form().SkinBitmaps();
    const auto skin = [&](const std::string& name) {
        for (const auto& [resource, bitmap] : skins)
            if (resource == name) return Pixels(bitmap);
        return QImage();
    };
    const char* images[] = {"Image1", "Image2", "Image3", "Image4"};
    const char* normal[] = {"1psd_03_03", "1psd_03_05", "1psd_03_07", "1psd_03_09"};
    int selected = -1;
    for (int i = 0; i < 4; ++i) {
        const QImage shown = Pixels(w.Control<QLabel>(images[i])->pixmap());
        if (shown == skin(normal[i])) continue;
        EXPECT_EQ(shown, skin(std::string(normal[i]) + "_2")) << images[i];
        EXPECT_EQ(selected, -1) << "two buttons selected";
        selected = i;
    }
    return selected;
}

// ---- starting a search ----------------------------------------------------------

TEST_F(ResultListTest, GuardsBeforeASearchChangeNothingButTheEmptyTextMessage) {
    Listed(NewRecords(3));
    const std::uint32_t generation = CurrentSearchGeneration();

    IsLoggedIn = false;
    W->TypeSearchText(QStringLiteral("abc"));
    W->ClickSearch();
    EXPECT_TRUE(W->Hints.empty());
    IsLoggedIn = true;

    W->TypeSearchText(QString());
    W->ClickSearch();
    EXPECT_EQ(W->HintTexts(), std::vector<QString>{QStringLiteral("请填写搜索内容！")});
    EXPECT_EQ(W->Hints[0].Buttons, QMessageBox::Ok);

    EXPECT_EQ(CurrentSearchGeneration(), generation);
    EXPECT_EQ(W->Tiles().size(), 3);
    EXPECT_TRUE(SearchButton()->isEnabled());
    EXPECT_TRUE(LoadingPanel()->isHidden());
}

TEST_F(ResultListTest, ASearchClearsTheListShowsTheLoadingPanelAndLocksTheButtonUntilItsFirstPassEnds) {
    Listed(NewRecords(5, u"mkv"));
    W->Click(W->Control("Image2"));
    ASSERT_EQ(SelectedCategory(*W), 1);
    W->Control("lbl_MaxLimitHint")->show();
    QPointer<TRPartLayoutGroup> oldTile = W->Tiles().front();
    const std::uint32_t generation = CurrentSearchGeneration();
    TotalResultCount = 77;

    PointWorkersAt(FClosing);
    // Blanks pass the empty test.
    W->TypeSearchText(QStringLiteral("  "));
    W->ClickSearch();
    EXPECT_EQ(CurrentSearchGeneration(), generation + 1);
    EXPECT_TRUE(W->Hints.empty());
    EXPECT_TRUE(W->Tiles().empty());
    EXPECT_TRUE(oldTile.isNull());
    EXPECT_EQ(TotalResultCount.load(), 0);
    EXPECT_TRUE(LoadingPanel()->isVisible());
    EXPECT_TRUE(ResultArea()->isVisible());
    EXPECT_EQ(Progress()->maximum(), 0);
    EXPECT_FALSE(SearchButton()->isEnabled());
    EXPECT_TRUE(W->Control("lbl_MaxLimitHint")->isHidden());
    EXPECT_TRUE(CountLabel()->isHidden());
    EXPECT_EQ(CountLabel()->text(), CountFormat);
    EXPECT_EQ(SelectedCategory(*W), -1);

    // A first pass runs: Enter and the button do nothing, nor do the category buttons.
    W->TypeSearchText(QStringLiteral("again"));
    W->PressEnterInSearchBox();
    EXPECT_EQ(CurrentSearchGeneration(), generation + 1);
    SearchButton()->setEnabled(true);   // even a click that reached the button: its action is detached
    W->ClickSearch();
    EXPECT_EQ(CurrentSearchGeneration(), generation + 1);
    SearchButton()->setEnabled(false);

    // The worker meets the closing server: code 3 gives the button back.
    ASSERT_TRUE(WaitForHints(1));
    EXPECT_EQ(W->HintTexts(), std::vector<QString>{SearchFailed});
    EXPECT_TRUE(LoadingPanel()->isHidden());
    EXPECT_TRUE(SearchButton()->isEnabled());
    W->PressEnterInSearchBox();
    EXPECT_EQ(CurrentSearchGeneration(), generation + 2);
    ASSERT_TRUE(WaitForHints(2));
}

TEST_F(ResultListTest, EnterStartsASearchAgainAfterEveryCodeThatEndsAFirstPass) {
    for (const WPARAM end : {ThreadOverDone, ThreadOverFailed, ThreadOverNothing}) {
        SCOPED_TRACE(end);
        // The worker of the search below is dropped: its search is no longer current.
        W->TypeSearchText(QStringLiteral("x"));
        W->PressEnterInSearchBox();
        const std::uint32_t generation = CurrentSearchGeneration();
        W->PressEnterInSearchBox();
        EXPECT_EQ(CurrentSearchGeneration(), generation);
        W->SendCode(end);
        W->PressEnterInSearchBox();
        EXPECT_EQ(CurrentSearchGeneration(), generation + 1);
        W->SendCode(ThreadOverNothing);
    }
}

// ---- the codes --------------------------------------------------------------------

TEST_F(ResultListTest, ProgressCountAndAreaFollowTheCodesOfAPass) {
    W->TypeSearchText(QStringLiteral("kw"));
    W->ClickSearch();
    TotalResultCount = 123;
    W->SendCode(ThreadOverProgress, 30);
    EXPECT_TRUE(ResultArea()->isHidden());
    EXPECT_TRUE(LoadingPanel()->isVisible());
    EXPECT_EQ(Progress()->maximum(), 30);
    EXPECT_EQ(Progress()->value(), 0);
    EXPECT_TRUE(CountLabel()->isVisible());
    EXPECT_EQ(CountLabel()->text(), QStringLiteral("共搜索到123个资源"));

    const std::vector<TSearchObjRef> records = {
        NewRecord(u"Film.2012.720p.MKV", u"/d/1.html", u"文件大小：1.4 GB"),
        NewRecord(u"song.flac", u"/d/2.html"), NewRecord(u"合集 第1季", u"/D/3.html"),
        NewRecord(u"", u"")};   // a cell without a link
    W->SendBatch(records);
    EXPECT_EQ(Progress()->value(), 4);
    ASSERT_EQ(W->Tiles().size(), 4);
    const TRFileType types[] = {RFTVideo, RFTMusic, RFTDefault, RFTDefault};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const TRPartLayoutGroup* tile = W->Tiles()[i];
        EXPECT_EQ(tile->RCaption().toStdU16String(), records[i]->Caption);
        EXPECT_EQ(tile->RExt().toStdU16String(), records[i]->Caption);
        EXPECT_EQ(tile->RFileType(), types[i]);
        EXPECT_EQ(tile->RSize().toStdU16String(), records[i]->Size);
        EXPECT_EQ(tile->RStatus(), QString());
        EXPECT_EQ(tile->EMuleAddr(), QString());
        EXPECT_EQ(tile->RSearchUrl().toStdU16String(), records[i]->SearchUrl);
        EXPECT_EQ(tile->RData(), records[i]);
        EXPECT_TRUE(static_cast<bool>(tile->OnDownLoadClick()));
        EXPECT_TRUE(tile->FilterStatus());
        EXPECT_TRUE(tile->isHidden());
        EXPECT_EQ(tile->parentWidget(), ResultArea()->widget());
    }
    // An empty page adds nothing; a step past the maximum stays there.
    W->SendBatch({});
    EXPECT_EQ(W->Tiles().size(), 4);

    W->SendCode(ThreadOverDone);
    EXPECT_TRUE(ResultArea()->isVisible());
    EXPECT_TRUE(LoadingPanel()->isHidden());
    EXPECT_TRUE(SearchButton()->isEnabled());
    EXPECT_EQ(W->ShownTilePlaces(), (std::vector<QPoint>{{5, 10}, {314, 10}, {5, 75}, {314, 75}}));

    // A paging pass: the count label keeps its text, the progress starts again.
    TotalResultCount = 456;
    W->SendCode(ThreadOverProgress, 100);
    EXPECT_EQ(CountLabel()->text(), QStringLiteral("共搜索到123个资源"));
    EXPECT_EQ(Progress()->maximum(), 100);
    EXPECT_TRUE(ResultArea()->isHidden());
    EXPECT_TRUE(SearchButton()->isEnabled());

    // Codes above 4 are nobody's.
    W->SendCode(5);
    W->SendCode(1000);
    EXPECT_TRUE(W->Hints.empty());
    EXPECT_TRUE(ResultArea()->isHidden());
    EXPECT_TRUE(LoadingPanel()->isVisible());
}

TEST_F(ResultListTest, FailureAndNothingFoundTellTheUserAndKeepTheTiles) {
    W->TypeSearchText(QStringLiteral("kw"));
    W->ClickSearch();
    W->SendCode(ThreadOverNothing);
    EXPECT_EQ(W->HintTexts(), std::vector<QString>{QStringLiteral("尚未搜索到资源请换关键字重新搜索！")});
    EXPECT_EQ(W->Hints[0].Buttons, QMessageBox::Ok);
    EXPECT_TRUE(LoadingPanel()->isHidden());
    EXPECT_TRUE(SearchButton()->isEnabled());
    W->Hints.clear();

    // An error after some pages: the tiles delivered so far stay and are shown.
    W->ClickSearch();
    W->SendCode(ThreadOverProgress, 20);
    W->SendBatch(NewRecords(3));
    W->SendCode(ThreadOverFailed);
    EXPECT_EQ(W->HintTexts(), std::vector<QString>{SearchFailed});
    EXPECT_TRUE(LoadingPanel()->isHidden());
    EXPECT_TRUE(SearchButton()->isEnabled());
    EXPECT_TRUE(ResultArea()->isVisible());
    EXPECT_EQ(W->ShownTilePlaces(), (std::vector<QPoint>{{5, 10}, {314, 10}, {5, 75}}));
}

// ---- layout -------------------------------------------------------------------------

TEST_F(ResultListTest, TilesLieInTwoColumnsAndTheRangeFollowsThem) {
    Listed(NewRecords(3));
    EXPECT_EQ(W->ShownTilePlaces(), (std::vector<QPoint>{{5, 10}, {314, 10}, {5, 75}}));
    for (const TRPartLayoutGroup* tile : W->Tiles()) EXPECT_EQ(tile->size(), QSize(284, 65));
    EXPECT_EQ(ResultArea()->widget()->height(), 140);

    // Another pass adds 98 tiles: 51 rows, and the list starts at its top.
    W->SendCode(ThreadOverProgress, 98);
    W->SendBatch(NewRecords(98, u"rar", 3));
    ResultArea()->verticalScrollBar()->setValue(500);
    W->SendCode(ThreadOverDone);
    const std::vector<QPoint> places = W->ShownTilePlaces();
    ASSERT_EQ(places.size(), 101u);
    for (std::size_t i = 0; i < places.size(); ++i)
        EXPECT_EQ(places[i], QPoint(i % 2 == 0 ? 5 : 314, 10 + 65 * static_cast<int>(i / 2))) << i;
    EXPECT_EQ(ResultArea()->widget()->height(), 10 + 51 * 65);
    EXPECT_EQ(ResultArea()->verticalScrollBar()->value(), 0);
    EXPECT_EQ(ResultArea()->verticalScrollBar()->maximum(), 10 + 51 * 65 - 445);
}

// ---- category filter and selection ------------------------------------------------

TEST_F(ResultListTest, CategoryButtonsFilterTheTilesAndShowWhichIsChosen) {
    std::vector<TSearchObjRef> records;
    const std::u16string names[] = {u"a.avi", u"b.mp3", u"c.rar", u"d.MKV", u"e.flac", u"f", u"g.ts"};
    for (int i = 0; i < 7; ++i) records.push_back(NewRecord(names[i], u"/d/" + Utf8ToUtf16(std::to_string(i)) + u".html"));
    Listed(records);
    const auto shownNames = [&] {
        std::vector<std::u16string> shown;
        for (const TRPartLayoutGroup* tile : W->Tiles())
            if (!tile->isHidden()) shown.push_back(tile->RCaption().toStdU16String());
        return shown;
    };
    using Names = std::vector<std::u16string>;
    const struct {
        const char* button;
        int category;
        Names shown;
    } cases[] = {
        {"Image2", 1, {u"a.avi", u"d.MKV", u"g.ts"}},
        {"Image3", 2, {u"b.mp3", u"e.flac"}},
        {"Image4", 3, {u"c.rar", u"f"}},
        {"Image1", 0, {u"a.avi", u"b.mp3", u"c.rar", u"d.MKV", u"e.flac", u"f", u"g.ts"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        ResultArea()->verticalScrollBar()->setValue(40);
        W->Click(W->Control(c.button));
        EXPECT_EQ(shownNames(), c.shown);
        std::vector<QPoint> expected;
        for (std::size_t i = 0; i < c.shown.size(); ++i)
            expected.push_back({i % 2 == 0 ? 5 : 314, 10 + 65 * static_cast<int>(i / 2)});
        EXPECT_EQ(W->ShownTilePlaces(), expected);
        EXPECT_EQ(SelectedCategory(*W), c.category);
        EXPECT_EQ(ResultArea()->verticalScrollBar()->value(), 0);
    }

    // Video chosen, then a paging pass: its tiles of every type follow the earlier
    // video tiles, and the button keeps its look.
    W->Click(W->Control("Image2"));
    W->SendCode(ThreadOverProgress, 2);
    W->SendBatch({NewRecord(u"h.mp3", u"/d/h.html"), NewRecord(u"i.zip", u"/d/i.html")});
    W->SendCode(ThreadOverDone);
    EXPECT_EQ(shownNames(), (Names{u"a.avi", u"d.MKV", u"g.ts", u"h.mp3", u"i.zip"}));
    EXPECT_EQ(SelectedCategory(*W), 1);

    // During a first pass the buttons do nothing.
    W->TypeSearchText(QStringLiteral("kw"));
    W->ClickSearch();
    W->SendCode(ThreadOverProgress, 1);
    W->SendBatch({NewRecord(u"j.mp3", u"/d/j.html")});
    W->Click(W->Control("Image3"));
    EXPECT_EQ(SelectedCategory(*W), -1);
    EXPECT_TRUE(W->Tiles().front()->FilterStatus());
}

TEST_F(ResultListTest, CheckAllAndUncheckAllReachEveryTileFilteredOrNot) {
    Listed({NewRecord(u"a.avi", u"/d/1.html"), NewRecord(u"b.rar", u"/d/2.html"), NewRecord(u"c.mp3", u"/d/3.html")});
    W->Click(W->Control("Image2"));
    W->Tiles()[1]->SetRChecked(true);
    W->Click(W->Control("Image5"));
    for (const TRPartLayoutGroup* tile : W->Tiles()) EXPECT_TRUE(tile->RChecked());
    W->Click(W->Control("Image6"));
    for (const TRPartLayoutGroup* tile : W->Tiles()) EXPECT_FALSE(tile->RChecked());
    // The select-all button itself stays out of sight.
    EXPECT_TRUE(W->Control("pnl_BodyBottomUnSelectAll")->isHidden());
}

// ---- paging from the wheel -----------------------------------------------------------

TEST_F(ResultListTest, TheWheelAsksForTheNextPagesOnlyExactlyAtTheEndOfAnIncompleteList) {
    TotalResultCount = 150;
    PageCount = 15;
    CurrentPage = 10;
    FetchPassCount = 1;
    Listed(NewRecords(100));
    const int end = 10 + 50 * 65 - 445;
    QScrollBar* bar = ResultArea()->verticalScrollBar();
    ASSERT_EQ(bar->maximum(), end);

    W->Wheel(-120);   // one notch towards the end: 120 pixels
    EXPECT_EQ(bar->value(), 120);
    // Over a tile's title, over the scroll bar, or elsewhere on the window alike.
    W->Wheel(-120, W->Tiles()[3]->findChild<QWidget*>(QStringLiteral("RCaptionLabel")));
    EXPECT_EQ(bar->value(), 240);
    W->Wheel(120, bar);
    EXPECT_EQ(bar->value(), 120);
    W->Wheel(-120, W->Control("pnl_RightClient"));
    EXPECT_EQ(bar->value(), 240);
    W->Wheel(120, W->Control("SearchEdit"));
    EXPECT_EQ(bar->value(), 120);
    W->Wheel(-(end - 120 - 1));
    EXPECT_EQ(bar->value(), end - 1);
    EXPECT_TRUE(W->Hints.empty());

    PagingBusy = true;
    W->Wheel(-120);
    EXPECT_EQ(bar->value(), end);
    EXPECT_TRUE(W->Hints.empty());
    PagingBusy = false;

    TotalResultCount = 100;   // every result is listed
    W->Wheel(-120);
    EXPECT_TRUE(W->Hints.empty());
    TotalResultCount = 150;

    W->QuestionAnswer = QMessageBox::No;
    W->Wheel(-120);
    ASSERT_EQ(W->HintTexts(), std::vector<QString>{QStringLiteral("是否继续搜索下一页？")});
    EXPECT_EQ(W->Hints[0].Buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_FALSE(PagingBusy.load());

    // Yes: a further-pages worker with the keyword now in the box, trimmed.
    W->TypeSearchText(QStringLiteral("\t下一页 "));
    W->QuestionAnswer = QMessageBox::Yes;
    W->Wheel(120);
    EXPECT_EQ(W->Hints.size(), 1u);   // not at the end any more
    W->Wheel(-120);
    EXPECT_EQ(W->Hints.size(), 2u);
    EXPECT_TRUE(PagingBusy.load());
    // Its first request is list page 11 (its code 2 runs meanwhile).
    ASSERT_TRUE(QTest::qWaitFor([&] { return FSilent.Received().size() == 1; }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return FSilent.Received()[0].find("\r\n\r\n") != std::string::npos; }, 20000));
    const std::string request = FSilent.Received()[0];
    const std::string path = Utf16ToUtf8(ListPageUrl(SearchKeyWords(u"下一页"), 11)).substr(FSilent.Url("").size());
    EXPECT_EQ(request.substr(0, request.find("\r\n")), "GET " + path + " HTTP/1.0");
    // While it runs, the end of the list asks nothing.
    W->Wheel(-3000);
    EXPECT_EQ(W->Hints.size(), 2u);
}

TEST_F(ResultListTest, AListShorterThanTheBoxHasNoEndToPageFrom) {
    TotalResultCount = 50;
    Listed(NewRecords(6));
    W->Wheel(-120);
    W->Wheel(120);
    EXPECT_TRUE(W->Hints.empty());
    EXPECT_EQ(ResultArea()->verticalScrollBar()->value(), 0);
}

// ---- generations and handlers that run while tiles are built --------------------------

TEST_F(ResultListTest, ALateBatchOfAnOlderSearchIsDropped) {
    W->TypeSearchText(QStringLiteral("first"));
    W->ClickSearch();
    const TSearchGeneration older = CurrentSearchGeneration();
    W->SendCode(ThreadOverNothing);
    W->ClickSearch();
    ASSERT_NE(CurrentSearchGeneration(), older);

    // As a page worker of each search sends its page, from its own thread.
    const auto sendFromWorker = [&](TSearchGeneration generation, int count) {
        TThreadMessageData data;
        data.ResultObjects = std::make_unique<TSearchObjList>();
        for (const TSearchObjRef& record : NewRecords(count)) data.ResultObjects->Add(record);
        bool done = false;
        std::thread worker([&] {
            SendSearchMessage(generation, W->Form().Handle(), UM_THREAD_OVER, ThreadOverPage,
                              reinterpret_cast<LPARAM>(&data));
            done = true;
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
        worker.join();
    };
    sendFromWorker(older, 4);
    EXPECT_TRUE(W->Tiles().empty());
    sendFromWorker(CurrentSearchGeneration(), 2);
    EXPECT_EQ(W->Tiles().size(), 2);
}

TEST_F(ResultListTest, ANewSearchStartedWhileABatchIsBuiltDropsTheRestOfTheBatch) {
    // A paging pass: the search button is live while its pages arrive.
    Listed(NewRecords(10));
    W->SendCode(ThreadOverProgress, 100);
    QPointer<TRPartLayoutGroup> earlier = W->Tiles().front();
    W->TypeSearchText(QStringLiteral("new"));
    const std::uint32_t generation = CurrentSearchGeneration();
    bool searched = false;
    // Runs from the first moment the batch lets pending events run.
    QTimer::singleShot(0, &W->Form(), [&] {
        W->ClickSearch();
        searched = true;
    });
    W->SendBatch(NewRecords(100, u"avi", 10));
    EXPECT_TRUE(searched);
    EXPECT_EQ(CurrentSearchGeneration(), generation + 1);
    // The list is the new search's: empty, and nothing of the old batch came after.
    EXPECT_TRUE(W->Tiles().empty());
    // The old tiles are gone once control is back in the loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(earlier.isNull());
    EXPECT_TRUE(W->Control<QScrollArea>("ScrollBox1")->widget()->findChildren<TRPartLayoutGroup*>().isEmpty());
}

TEST_F(ResultListTest, ANewSearchStartedWhileTheTilesArePlacedStopsThatLayout) {
    Listed(NewRecords(10));
    W->SendCode(ThreadOverProgress, 200);
    W->SendBatch(NewRecords(200, u"avi", 10));
    W->TypeSearchText(QStringLiteral("new"));
    QTimer::singleShot(0, &W->Form(), [&] { W->ClickSearch(); });
    W->SendCode(ThreadOverDone);
    EXPECT_TRUE(W->Tiles().empty());
    // The rest of the old pass's end does not undo the new search's start.
    EXPECT_TRUE(LoadingPanel()->isVisible());
    EXPECT_FALSE(SearchButton()->isEnabled());
    EXPECT_EQ(W->Control<QScrollArea>("ScrollBox1")->widget()->height(), 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(W->Control<QScrollArea>("ScrollBox1")->widget()->findChildren<TRPartLayoutGroup*>().isEmpty());
}

TEST_F(ResultListTest, AFilterClickedWhileABatchIsBuiltSeesThePartListAndTheBatchIsBuiltOnce) {
    Listed(NewRecords(4, u"rar"));
    W->SendCode(ThreadOverProgress, 100);
    bool filtered = false;
    QTimer::singleShot(0, &W->Form(), [&] {
        W->Click(W->Control("Image2"));
        filtered = true;
    });
    W->SendBatch(NewRecords(50, u"avi", 4));
    EXPECT_TRUE(filtered);
    ASSERT_EQ(W->Tiles().size(), 54);
    for (int i = 0; i < 54; ++i)
        EXPECT_EQ(W->Tiles()[i]->RCaption(), QStringLiteral("file%1.%2").arg(i).arg(i < 4 ? "rar" : "avi"));
    W->SendCode(ThreadOverDone);
    EXPECT_EQ(SelectedCategory(*W), 1);
    // The filter reached the tiles present when it ran; those built after pass it.
    EXPECT_EQ(W->ShownTilePlaces().size(), 50u);
}

TEST_F(ResultListTest, TheTilesGoWithTheWindow) {
    Listed(NewRecords(5));
    QPointer<TRPartLayoutGroup> tile = W->Tiles().back();
    W.reset();
    EXPECT_TRUE(tile.isNull());
    W = std::make_unique<TWindowUnderTest>();
}

// The message boxes themselves: application-modal, "提示", the information icon.
TEST(ResultListHintBox, RealBoxesShowTheHintCaptionIconAndButtons) {
    ResetSearchState();
    IsLoggedIn = true;
    TMainForm form;
    struct TSeen {
        QString Title, Text;
        QMessageBox::Icon Icon;
        QMessageBox::StandardButtons Buttons;
        bool AppModal;
    };
    std::vector<TSeen> seen;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (box == nullptr || !box->isVisible()) continue;
            seen.push_back({box->windowTitle(), box->text(), box->icon(), box->standardButtons(),
                            box->windowModality() == Qt::ApplicationModal});
            box->button(box->standardButtons().testFlag(QMessageBox::No) ? QMessageBox::No : QMessageBox::Ok)->click();
        }
    });
    answer.start(5);
    form.findChild<QLineEdit*>(QStringLiteral("SearchEdit"))->clear();
    TWindowUnderTest::Click(form.findChild<QWidget*>(QStringLiteral("SearchButtonPanel")));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].Title, QStringLiteral("提示"));
    EXPECT_EQ(seen[0].Text, QStringLiteral("请填写搜索内容！"));
    EXPECT_EQ(seen[0].Icon, QMessageBox::Information);
    EXPECT_EQ(seen[0].Buttons, QMessageBox::Ok);
    EXPECT_TRUE(seen[0].AppModal);
    ResetSearchState();
}

}  // namespace
