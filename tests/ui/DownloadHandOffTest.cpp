// The download hand-off of the main window, offscreen, with a test agent and detail
// workers played by the test: the limits, the interval, the single and batch rules,
// the replies, and the failures of the agent.
#include "QtTestApplication.h"
#include "ScriptedServer.h"
#include "WindowUnderTest.h"

#include "platform/TextCodec.h"
#include "settings/UnitGlobalVars.h"

#include <QLabel>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Tiles and hints are checked against these texts word for word. Fetching, Failed and Done are
// tile statuses. HandingOver is the status that stays on a tile when the agent fails. AgentMissing
// begins each agent-failure hint, followed by a newline and the agent's reason. TooFast is the
// interval hint when the interval is 15 seconds.
const QString Fetching = QStringLiteral("正在获取下载地址...");
const QString Failed = QStringLiteral("获取失败");
const QString Done = QStringLiteral("获取完成");
const QString HandingOver = QStringLiteral("获取完成,正在启动aMule...");
const QString AgentMissing = QStringLiteral("您本机上尚未安装aMule软件！");
// The number inside TooFast matches DetailIntervalSeconds = 15 in the interval tests. With an
// interval of 1 the hint carries 1 instead, as the fresh window shows.
const QString TooFast = QStringLiteral("下载速度太快！请15秒后重试！");

std::string Link(int n) { return "ed2k://|file|f" + std::to_string(n) + ".avi|100|" + std::string(31, '0') + std::to_string(n % 10) + "|/"; }

using Calls = std::vector<std::string>;

// Each test gets a new window with search state reset. Every search is aimed at FClosing. After
// the window is destroyed, TearDown requires that the application recorded no errors.
class DownloadHandOffTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Called here and again in TearDown, so state one test leaves behind cannot reach the next
        // one in either direction.
        ResetSearchState();
        // A search started here ends at once against a server that closes every connection.
        const std::u16string root = Utf8ToUtf16(FClosing.Url(""));
        SetEndpointRoots({root, root, root, root});
        // Drains errors recorded before this test, so the empty check in TearDown covers this test
        // alone.
        TQtTestApplication::Instance().TakeErrors();
        // Created after the endpoints are set, so any search the window starts goes to FClosing.
        // Creating the window also starts the interval clock that the interval test depends on.
        W = std::make_unique<TWindowUnderTest>();
        // No waiting between fetches, unless a test says otherwise.
        DetailIntervalSeconds = -1;
    }
    void TearDown() override {
        // The window goes first, so errors raised while it is destroyed are still caught by the
        // check below.
        W.reset();
        // The endpoint roots are global, so they are put back for the tests that come after.
        SetEndpointRoots(DefaultEndpointRoots());
        EXPECT_EQ(TQtTestApplication::Instance().TakeErrors(), std::vector<std::string>());
        ResetSearchState();
    }

    // `count` tiles listed, laid out, none with a link yet.
    void List(int count) {
        // Replays a search worker's end: the progress code with the count, the records, then the
        // done code. Tiles come out in record order, so Tile(i) shows Records[i] and a click on it
        // starts a fetch for Records[i].
        Records = NewRecords(count);
        W->SendCode(ThreadOverProgress, count);
        W->SendBatch(Records);
        W->SendCode(ThreadOverDone);
    }
    // There is no bounds check, so i must be below the number of tiles shown.
    TRPartLayoutGroup* Tile(int i) const { return W->Tiles()[i]; }
    // A tile loses its handler while its fetch runs and gets it back when the reply arrives. True
    // therefore means a click would act again.
    bool Attached(int i) const { return static_cast<bool>(Tile(i)->OnDownLoadClick()); }
    // The label that is shown when a fourth fetch, or a batch of more than three, is refused.
    QWidget* LimitHint() const { return W->Control("lbl_MaxLimitHint"); }
    // Image7 is the footer button that starts a batch.
    void ClickBatch() { W->Click(W->Control("Image7")); }
    // As a detail worker ends: the link written into the record first, then the reply.
    void ReplyWithLink(WPARAM code, int i, int link) {
        // The window reads the link from the shared record, not from the reply, so the link must
        // be written first. The empty status means success. Any of E, L, e or l marks the fetch as
        // failed.
        Records[i]->eMuleAddr = Utf8ToUtf16(Link(link));
        W->SendDetailReply(code, Records[i], "");
    }

    // W is declared last, so it is destroyed before Records and before this server.
    TScriptedServer FClosing;
    // The records last listed. A test writes links into them to play a worker.
    std::vector<TSearchObjRef> Records;
    std::unique_ptr<TWindowUnderTest> W;
};

// ---- one tile -----------------------------------------------------------------------

TEST_F(DownloadHandOffTest, ATileFetchesItsLinkThenHandsItOverAndAfterwardsHandsItOverAtOnce) {
    List(2);
    W->ClickDownload(Tile(0));
    ASSERT_EQ(W->DetailStarts.size(), 1u);
    // 1 marks a fetch for a single tile. A batch starts with 2 and carries no record.
    EXPECT_EQ(W->DetailStarts[0].FromType, 1);
    EXPECT_EQ(W->DetailStarts[0].Record, Records[0]);
    EXPECT_EQ(ActiveDetailCount, 1);
    EXPECT_EQ(Tile(0)->RStatus(), Fetching);
    EXPECT_FALSE(Attached(0));
    // Detached: a second click does nothing.
    W->ClickDownload(Tile(0));
    EXPECT_EQ(W->DetailStarts.size(), 1u);

    // The reply frees the fetch slot, puts the link on the tile and the tile's handler back, and
    // hands the link to the agent in one create, add, commit, release run.
    ReplyWithLink(DetailSingleReply, 0, 1);
    EXPECT_EQ(ActiveDetailCount, 0);
    EXPECT_EQ(Tile(0)->RStatus(), Done);
    EXPECT_EQ(Tile(0)->EMuleAddr().toStdString(), Link(1));
    EXPECT_TRUE(Attached(0));
    EXPECT_EQ(W->Agents.Calls, (Calls{"create", "add " + Link(1), "commit", "release"}));
    EXPECT_TRUE(W->Hints.empty());

    // The link is known: handed over again without a fetch, and without waiting.
    DetailIntervalSeconds = 15;
    W->Agents.Calls.clear();
    W->ClickDownload(Tile(0));
    EXPECT_EQ(W->DetailStarts.size(), 1u);
    EXPECT_EQ(W->Agents.Calls, (Calls{"create", "add " + Link(1), "commit", "release"}));
    EXPECT_TRUE(Attached(0));
    EXPECT_EQ(Tile(0)->RStatus(), Done);
    EXPECT_TRUE(W->Hints.empty());
}

TEST_F(DownloadHandOffTest, AFailedOrOverloadedFetchLeavesTheTileReadyToTryAgain) {
    List(2);
    // Upper- and lower-case codes must both count as failure. Each failed round puts the tile's
    // handler back, so the loop can click the same tile again.
    for (const char* status : {"E", "L", "e", "l"}) {
        SCOPED_TRACE(status);
        W->ClickDownload(Tile(1));
        // ASSERT because the reply below only means something if the click started a fetch.
        ASSERT_FALSE(Attached(1));
        W->SendDetailReply(DetailSingleReply, Records[1], status);
        EXPECT_EQ(Tile(1)->RStatus(), Failed);
        EXPECT_EQ(Tile(1)->EMuleAddr(), QString());
        EXPECT_TRUE(Attached(1));
    }
    // One start per round. No link ever reached the agent and no hint was shown.
    EXPECT_EQ(W->DetailStarts.size(), 4u);
    EXPECT_EQ(ActiveDetailCount, 0);
    EXPECT_TRUE(W->Agents.Calls.empty());
    EXPECT_TRUE(W->Hints.empty());
}

TEST_F(DownloadHandOffTest, AnAgentThatFailsIsToldWithItsReasonAndTheLinkStaysOnTheTile) {
    List(1);
    // Makes agent creation fail. The hint below shows that the reason is appended after
    // AgentMissing and a newline.
    W->Agents.FailCreate = "aMule cannot take links: amulecmd (amule-utils) is not installed";
    W->ClickDownload(Tile(0));
    ReplyWithLink(DetailSingleReply, 0, 3);
    EXPECT_EQ(W->HintTexts(), std::vector<QString>{AgentMissing + QStringLiteral("\naMule cannot take links: amulecmd (amule-utils) is not installed")});
    // The status stays HandingOver, not Done, and the link stays on the tile, so the next click
    // needs no fetch.
    EXPECT_EQ(Tile(0)->RStatus(), HandingOver);
    EXPECT_EQ(Tile(0)->EMuleAddr().toStdString(), Link(3));
    EXPECT_TRUE(Attached(0));

    // The next click hands the link over at once; a commit that fails is told too.
    W->Agents.FailCreate.clear();
    // With FailCommit set, the recorded calls skip the commit and go straight to release.
    W->Agents.FailCommit = "aMule refused 1 of 1 links";
    W->ClickDownload(Tile(0));
    // Still one start: the known link was handed over without another fetch.
    EXPECT_EQ(W->DetailStarts.size(), 1u);
    EXPECT_EQ(W->Agents.Calls, (Calls{"create", "add " + Link(3), "release"}));
    ASSERT_EQ(W->Hints.size(), 2u);
    EXPECT_EQ(W->Hints[1].Text, AgentMissing + QStringLiteral("\naMule refused 1 of 1 links"));
    EXPECT_EQ(W->Hints[1].Buttons, QMessageBox::Ok);
    EXPECT_TRUE(Attached(0));
}

TEST_F(DownloadHandOffTest, ThreeFetchesInFlightAtMostAndTheLimitComesBeforeAKnownLink) {
    List(5);
    // A known link on a fifth tile, to show that the limit check comes before the known-link
    // hand-off.
    Tile(4)->SetEMuleAddr(QString::fromStdString(Link(4)));
    for (int i = 0; i < 3; ++i) W->ClickDownload(Tile(i));
    EXPECT_EQ(ActiveDetailCount, 3);
    EXPECT_TRUE(LimitHint()->isHidden());

    // A fourth fetch is refused. Only the limit hint appears, and the tile's status is left
    // untouched.
    W->ClickDownload(Tile(3));
    EXPECT_TRUE(LimitHint()->isVisible());
    EXPECT_EQ(W->DetailStarts.size(), 3u);
    EXPECT_EQ(Tile(3)->RStatus(), QString());
    // Refused too, even though no fetch is needed: no agent call and no hint.
    W->ClickDownload(Tile(4));
    EXPECT_TRUE(W->Agents.Calls.empty());
    EXPECT_TRUE(W->Hints.empty());

    // A reply frees a place; the next click hides the hint first.
    W->SendDetailReply(DetailSingleReply, Records[0], "E");
    // The failed reply dropped the count to 2. This click hides the hint and brings the count back
    // to 3.
    W->ClickDownload(Tile(3));
    EXPECT_TRUE(LimitHint()->isHidden());
    EXPECT_EQ(W->DetailStarts.size(), 4u);
    EXPECT_EQ(ActiveDetailCount, 3);
}

// ---- the interval ---------------------------------------------------------------------

TEST_F(DownloadHandOffTest, TheIntervalRunsFromTheWindowsCreationAndFromEachReply) {
    // Set before anything is clicked. SetUp created W only moments ago, so 15 seconds have not
    // passed since the window was made.
    DetailIntervalSeconds = 15;
    List(2);
    W->ClickDownload(Tile(0));
    EXPECT_EQ(W->HintTexts(), std::vector<QString>{TooFast});
    EXPECT_TRUE(W->DetailStarts.empty());
    EXPECT_EQ(Tile(0)->RStatus(), QString());
    // A checked tile gives the batch something to take, so its refusal must come from the
    // interval.
    Tile(1)->SetRChecked(true);
    ClickBatch();
    EXPECT_EQ(W->HintTexts(), (std::vector<QString>{TooFast, TooFast}));
    EXPECT_FALSE(BatchDownloadRunning);
    EXPECT_TRUE(W->DetailStarts.empty());

    // A second after a fresh window, a one-second interval has passed; a reply
    // starts it again.
    DetailIntervalSeconds = 1;
    // A second window, made after the interval is shortened, so its own clock starts now.
    TWindowUnderTest fresh;
    // Records each start in fresh's own list. The third field, the batch list, stays empty for a
    // single fetch.
    fresh.Form().SetDetailFetchStarter([&](std::int32_t fromType, const TSearchObjRef& record) {
        fresh.DetailStarts.push_back({fromType, record, {}});
    });
    const std::vector<TSearchObjRef> records = NewRecords(2);
    // Unlike List, no progress code is sent: the records and the done code are enough for the
    // tiles to appear.
    fresh.SendBatch(records);
    fresh.SendCode(ThreadOverDone);
    fresh.ClickDownload(fresh.Tiles()[0]);
    EXPECT_EQ(fresh.HintTexts(), std::vector<QString>{QStringLiteral("下载速度太快！请1秒后重试！")});
    // 1.1 seconds pass the one-second interval, so the next click starts a fetch.
    QTest::qWait(1100);
    fresh.ClickDownload(fresh.Tiles()[0]);
    EXPECT_EQ(fresh.DetailStarts.size(), 1u);
    // The failed reply restarts the interval. The click right after is refused, with a second hint
    // and no new start.
    fresh.SendDetailReply(DetailSingleReply, records[0], "E");
    fresh.ClickDownload(fresh.Tiles()[1]);
    EXPECT_EQ(fresh.DetailStarts.size(), 1u);
    EXPECT_EQ(fresh.Hints.size(), 2u);
}

// ---- the batch ---------------------------------------------------------------------------

TEST_F(DownloadHandOffTest, MoreThanThreeCheckedTilesShowTheHintAndFetchNothing) {
    List(5);
    for (int i = 0; i < 4; ++i) Tile(i)->SetRChecked(true);
    // Four checked tiles exceed three even though one needs no fetch.
    Tile(0)->SetEMuleAddr(QString::fromStdString(Link(0)));   // a known link counts as well
    ClickBatch();
    EXPECT_TRUE(LimitHint()->isVisible());
    EXPECT_FALSE(BatchDownloadRunning);
    EXPECT_TRUE(W->DetailStarts.empty());
    EXPECT_TRUE(W->Agents.Calls.empty());
    // Nothing was marked, so every tile keeps its handler.
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(Attached(i));
}

TEST_F(DownloadHandOffTest, KnownLinksOnlyAreHandedOverAtOnceInOneCommit) {
    List(4);
    for (int i : {0, 2, 3}) {
        Tile(i)->SetRChecked(true);
        Tile(i)->SetEMuleAddr(QString::fromStdString(Link(i)));
    }
    // All three links are known, so they go to the agent in one commit. A batch worker still
    // starts, with type 2, no record and an empty list. BatchDownloadRunning stays set until that
    // worker reports DetailBatchEmpty.
    ClickBatch();
    EXPECT_EQ(W->Agents.Calls, (Calls{"create", "add " + Link(0), "add " + Link(2), "add " + Link(3), "commit", "release"}));
    ASSERT_EQ(W->DetailStarts.size(), 1u);
    EXPECT_EQ(W->DetailStarts[0].FromType, 2);
    EXPECT_EQ(W->DetailStarts[0].Record, nullptr);
    EXPECT_TRUE(W->DetailStarts[0].Batch.empty());
    EXPECT_TRUE(BatchDownloadRunning);
    // The worker finds nothing to fetch.
    W->SendDetailCode(DetailBatchEmpty);
    EXPECT_FALSE(BatchDownloadRunning);
}

TEST_F(DownloadHandOffTest, TwoToFetchAndOneKnownGoTogetherOnceTheBatchEnds) {
    List(5);
    Tile(1)->SetEMuleAddr(QString::fromStdString(Link(1)));
    // The link is set on both the tile and its record, as a finished fetch would leave it.
    Records[1]->eMuleAddr = Utf8ToUtf16(Link(1));
    for (int i : {1, 2, 4}) Tile(i)->SetRChecked(true);
    ClickBatch();
    // The known link was queued on an agent that goes without a commit.
    EXPECT_EQ(W->Agents.Calls, (Calls{"create", "add " + Link(1), "release"}));
    ASSERT_EQ(W->DetailStarts.size(), 1u);
    // Only the two tiles without a link are fetched, in tile order. They show Fetching and lose
    // their handlers.
    EXPECT_EQ(W->DetailStarts[0].Batch, (std::vector<TSearchObjRef>{Records[2], Records[4]}));
    for (int i : {2, 4}) {
        EXPECT_EQ(Tile(i)->RStatus(), Fetching);
        EXPECT_FALSE(Attached(i));
    }
    EXPECT_TRUE(Attached(1));
    // Meanwhile the batch button refuses.
    ClickBatch();
    // While BatchDownloadRunning is set, the batch button shows this hint and starts nothing.
    EXPECT_EQ(W->HintTexts(), std::vector<QString>{QStringLiteral("下载正在进行！请等待任务结束后再试！")});
    EXPECT_EQ(W->DetailStarts.size(), 1u);

    W->Agents.Calls.clear();
    ReplyWithLink(DetailBatchReply, 2, 2);
    EXPECT_EQ(Tile(2)->RStatus(), Done);
    EXPECT_TRUE(Attached(2));
    ReplyWithLink(DetailBatchReply, 4, 4);
    EXPECT_TRUE(W->Agents.Calls.empty());   // nothing handed over before the end
    W->SendDetailCode(DetailBatchDone);
    EXPECT_FALSE(BatchDownloadRunning);
    // At DetailBatchDone, the known link and the two fetched links go over together in one commit,
    // in the order 1, 2, 4.
    EXPECT_EQ(W->Agents.Calls,
              (Calls{"create", "add " + Link(1), "add " + Link(2), "add " + Link(4), "commit", "release"}));
    EXPECT_EQ(Tile(4)->RStatus(), Done);
    // The only hint is the busy one.
    EXPECT_EQ(W->Hints.size(), 1u);
}

TEST_F(DownloadHandOffTest, AFailedBatchItemIsLeftOutOfTheHandOver) {
    List(3);
    for (int i = 0; i < 3; ++i) Tile(i)->SetRChecked(true);
    ClickBatch();
    ReplyWithLink(DetailBatchReply, 0, 0);
    // L fails this item. The tile shows Failed, keeps no link and gets its handler back. The
    // commit at the end holds links 0 and 2 only.
    W->SendDetailReply(DetailBatchReply, Records[1], "L");
    ReplyWithLink(DetailBatchReply, 2, 2);
    EXPECT_EQ(Tile(1)->RStatus(), Failed);
    EXPECT_EQ(Tile(1)->EMuleAddr(), QString());
    EXPECT_TRUE(Attached(1));
    W->SendDetailCode(DetailBatchDone);
    EXPECT_EQ(W->Agents.Calls, (Calls{"create", "add " + Link(0), "add " + Link(2), "commit", "release"}));
}

TEST_F(DownloadHandOffTest, ATileUncheckedDuringItsBatchFetchIsLeftAsItWas) {
    List(3);
    Tile(0)->SetRChecked(true);
    Tile(1)->SetRChecked(true);
    ClickBatch();
    // Unchecked before its reply. The reply is then ignored: the tile keeps Fetching and no
    // handler, even after the batch ends, and its link is not handed over.
    Tile(1)->SetRChecked(false);
    ReplyWithLink(DetailBatchReply, 0, 0);
    ReplyWithLink(DetailBatchReply, 1, 1);
    EXPECT_EQ(Tile(1)->RStatus(), Fetching);
    EXPECT_FALSE(Attached(1));
    EXPECT_EQ(Tile(1)->EMuleAddr(), QString());
    W->SendDetailCode(DetailBatchDone);
    EXPECT_EQ(W->Agents.Calls, (Calls{"create", "add " + Link(0), "commit", "release"}));
    EXPECT_EQ(Tile(1)->RStatus(), Fetching);
    EXPECT_FALSE(Attached(1));

    // Checked again, a later batch fetches it again.
    Tile(0)->SetRChecked(false);
    Tile(1)->SetRChecked(true);
    ClickBatch();
    ASSERT_EQ(W->DetailStarts.size(), 2u);
    EXPECT_EQ(W->DetailStarts[1].Batch, std::vector<TSearchObjRef>{Records[1]});
}

TEST_F(DownloadHandOffTest, RepliesForTwoTilesWithOneAddressReachTheFirstOfThem) {
    // The two addresses differ only in case. The window treats them as one, so a reply for either
    // reaches tile 0, the first of them.
    Records = {NewRecord(u"a.avi", u"/d/same.html"), NewRecord(u"b.avi", u"/D/SAME.html")};
    // Built by hand instead of with List, so the two records carry these addresses.
    W->SendBatch(Records);
    W->SendCode(ThreadOverDone);
    W->ClickDownload(Tile(1));
    EXPECT_EQ(Tile(1)->RStatus(), Fetching);
    ReplyWithLink(DetailSingleReply, 1, 7);
    EXPECT_EQ(Tile(0)->RStatus(), Done);
    EXPECT_EQ(Tile(0)->EMuleAddr().toStdString(), Link(7));
    EXPECT_EQ(Tile(1)->RStatus(), Fetching);
    EXPECT_FALSE(Attached(1));

    // In a batch, the first tile's own record gets the link.
    Tile(0)->SetEMuleAddr(QString());
    Tile(0)->SetRChecked(true);
    Tile(1)->SetRChecked(true);
    ClickBatch();
    Records[1]->eMuleAddr = Utf8ToUtf16(Link(8));
    W->SendDetailReply(DetailBatchReply, Records[1], "");
    // The reply was for Records[1], but the link lands in Records[0] and on tile 0.
    EXPECT_EQ(Records[0]->eMuleAddr, Utf8ToUtf16(Link(8)));
    EXPECT_EQ(Tile(0)->EMuleAddr().toStdString(), Link(8));
}

TEST_F(DownloadHandOffTest, ABatchTheAgentFailsRestoresTheTilesItMarkedAndEmptiesItsList) {
    List(4);
    for (int i : {0, 1, 3}) Tile(i)->SetRChecked(true);
    // A known link among the checked tiles makes the batch create an agent at once, and that
    // creation fails.
    Tile(3)->SetEMuleAddr(QString::fromStdString(Link(3)));
    // Afterwards this tile reads an empty status, not Failed. Restoring clears the status instead
    // of bringing back what was there before.
    Tile(1)->SetRStatus(Failed);
    W->Agents.FailCreate = "no way to aMule";
    ClickBatch();
    EXPECT_TRUE(W->DetailStarts.empty());
    EXPECT_FALSE(BatchDownloadRunning);
    EXPECT_TRUE(BatchDetailList.empty());
    EXPECT_EQ(W->HintTexts(), std::vector<QString>{AgentMissing + QStringLiteral("\nno way to aMule")});
    for (int i : {0, 1}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Tile(i)->RStatus(), QString());
        EXPECT_TRUE(Attached(i));
    }
    // Nothing is stuck: the next batch runs.
    W->Agents.FailCreate.clear();
    ClickBatch();
    ASSERT_EQ(W->DetailStarts.size(), 1u);
    // Tile 3 still has its link, so only tiles 0 and 1 are fetched.
    EXPECT_EQ(W->DetailStarts[0].Batch, (std::vector<TSearchObjRef>{Records[0], Records[1]}));
}

TEST_F(DownloadHandOffTest, AFailedCommitOfKnownLinksIsToldAndStartsNoWorker) {
    List(2);
    Tile(0)->SetRChecked(true);
    Tile(0)->SetEMuleAddr(QString::fromStdString(Link(0)));
    W->Agents.FailCommit = "aMule refused 1 of 1 links";
    ClickBatch();
    // The known link was added, but the failed commit leaves no commit entry. No batch worker
    // follows.
    EXPECT_EQ(W->Agents.Calls, (Calls{"create", "add " + Link(0), "release"}));
    EXPECT_TRUE(W->DetailStarts.empty());
    EXPECT_FALSE(BatchDownloadRunning);
    EXPECT_EQ(W->HintTexts(), std::vector<QString>{AgentMissing + QStringLiteral("\naMule refused 1 of 1 links")});
}

TEST_F(DownloadHandOffTest, ATileWhoseOwnFetchRunsIsNotFetchedByABatchToo) {
    List(3);
    // Tile 0's own fetch is running. It has no handler, so the batch below leaves it out.
    W->ClickDownload(Tile(0));
    Tile(0)->SetRChecked(true);
    Tile(1)->SetRChecked(true);
    ClickBatch();
    ASSERT_EQ(W->DetailStarts.size(), 2u);
    EXPECT_EQ(W->DetailStarts[1].Batch, std::vector<TSearchObjRef>{Records[1]});
    // Once its own reply is in, a batch may take it.
    W->SendDetailReply(DetailSingleReply, Records[0], "E");
    // Ends the first batch, so the button accepts again.
    W->SendDetailCode(DetailBatchDone);
    ClickBatch();
    ASSERT_EQ(W->DetailStarts.size(), 3u);
    EXPECT_EQ(W->DetailStarts[2].Batch, (std::vector<TSearchObjRef>{Records[0], Records[1]}));
}

TEST_F(DownloadHandOffTest, RepliesForTilesOfAnEarlierListAreIgnored) {
    List(2);
    W->ClickDownload(Tile(0));
    W->ClickDownload(Tile(1));
    const std::vector<TSearchObjRef> earlier = Records;
    // A new search drops the fetch count to 0 and replaces the tiles.
    W->TypeSearchText(QStringLiteral("other"));
    W->ClickSearch();
    EXPECT_EQ(ActiveDetailCount, 0);
    const std::vector<TSearchObjRef> now = NewRecords(2, u"rar", 10);
    W->SendBatch(now);
    W->SendCode(ThreadOverDone);
    // Even a reply that carries a link is ignored once its tile is gone. The agent is never called
    // and the new tiles stay blank.
    earlier[0]->eMuleAddr = Utf8ToUtf16(Link(0));
    W->SendDetailReply(DetailSingleReply, earlier[0], "");
    W->SendDetailReply(DetailBatchReply, earlier[1], "");
    EXPECT_TRUE(W->Agents.Calls.empty());
    for (const TRPartLayoutGroup* tile : W->Tiles()) EXPECT_EQ(tile->RStatus(), QString());
    W->SendCode(ThreadOverNothing);
}

TEST_F(DownloadHandOffTest, LateRepliesOfAnEarlierListFreeNoPlaceAmongTheFetchesOfTheNewOne) {
    List(3);
    for (int i = 0; i < 3; ++i) W->ClickDownload(Tile(i));
    const std::vector<TSearchObjRef> earlier = Records;
    W->TypeSearchText(QStringLiteral("other"));
    W->ClickSearch();
    EXPECT_EQ(ActiveDetailCount, 0);
    Records = NewRecords(4, u"rar", 10);
    W->SendBatch(Records);
    W->SendCode(ThreadOverDone);
    // The new list fills all three slots again, so six starts in all.
    for (int i = 0; i < 3; ++i) W->ClickDownload(Tile(i));
    ASSERT_EQ(W->DetailStarts.size(), 6u);
    EXPECT_EQ(ActiveDetailCount, 3);

    // The earlier fetches end now; the three of the new list are still in flight.
    for (const TSearchObjRef& record : earlier) W->SendDetailReply(DetailSingleReply, record, "E");
    EXPECT_EQ(ActiveDetailCount, 3);
    W->ClickDownload(Tile(3));
    EXPECT_TRUE(LimitHint()->isVisible());
    EXPECT_EQ(W->DetailStarts.size(), 6u);

    // A reply of the new list does free a place.
    W->SendDetailReply(DetailSingleReply, Records[0], "E");
    EXPECT_EQ(ActiveDetailCount, 2);
    W->ClickDownload(Tile(3));
    EXPECT_EQ(W->DetailStarts.size(), 7u);
    EXPECT_EQ(ActiveDetailCount, 3);
    W->SendCode(ThreadOverNothing);
}

TEST_F(DownloadHandOffTest, ATileClickedWhoseMessageBoxSeesANewSearchOutlivesItsOwnClick) {
    DetailIntervalSeconds = 15;
    List(2);
    // QPointer turns null when the tile is deleted, so the test can check that the tile outlives
    // the click.
    QPointer<TRPartLayoutGroup> clicked = Tile(0);
    W->TypeSearchText(QStringLiteral("other"));
    // Runs a new search while the TooFast hint is open, so the list is replaced before the click
    // handler returns.
    W->WhileHintShown = [&] { W->ClickSearch(); };
    W->ClickDownload(Tile(0));
    EXPECT_EQ(W->HintTexts(), std::vector<QString>{TooFast});
    EXPECT_TRUE(W->Tiles().empty());
    // Out of the list, and destroyed once control is back in the loop.
    ASSERT_FALSE(clicked.isNull());
    EXPECT_TRUE(clicked->isHidden());
    // Runs the pending deferred deletions, as a return to the event loop would. Only then is the
    // tile gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(clicked.isNull());
    W->SendCode(ThreadOverNothing);
}

}  // namespace
