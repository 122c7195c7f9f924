// A search typed into the main window against the local demo services, with the real
// workers: the list fills from the site, pages on from the wheel, filters, and hands
// the links of one tile and of a batch to the download agent (a test agent here; the
// hand-off to a real aMule is WindowAmuleEndToEndTest).
#include "QtTestApplication.h"
#include "WindowUnderTest.h"

#include "DemoServices.h"
#include "platform/TextCodec.h"
#include "search/SearchStart.h"
#include "settings/UnitGlobalVars.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>

namespace {

class WindowSearchEndToEndTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
        demo = new TDemoServices(TDemoOptions());
    }
    static void TearDownTestSuite() {
        delete demo;
        demo = nullptr;
        std::setlocale(LC_ALL, "C");
    }
    void SetUp() override {
        ResetSearchState();
        const TDemoRoots& roots = demo->Roots();
        SetEndpointRoots({Utf8ToUtf16(roots.Site), Utf8ToUtf16(roots.Account), Utf8ToUtf16(roots.Update),
                          Utf8ToUtf16(roots.Forum)});
        TQtTestApplication::Instance().TakeErrors();
        W = std::make_unique<TWindowUnderTest>(true);
        W->QuestionAnswer = QMessageBox::Yes;
    }
    void TearDown() override {
        W.reset();
        SetEndpointRoots(DefaultEndpointRoots());
        EXPECT_EQ(TQtTestApplication::Instance().TakeErrors(), std::vector<std::string>());
        ResetSearchState();
    }

    // Types the keyword, presses Enter and waits for the first pass to end.
    void Search(const QString& keyword) {
        auto* box = W->Control<QLineEdit>("SearchEdit");
        box->clear();
        // As an input method commits what was typed.
        QInputMethodEvent typed;
        typed.setCommitString(keyword);
        QApplication::sendEvent(box, &typed);
        ASSERT_EQ(box->text(), keyword);
        W->PressEnterInSearchBox();
        ASSERT_FALSE(W->Control("SearchButtonPanel")->isEnabled());
        ASSERT_TRUE(QTest::qWaitFor([&] { return W->Control("SearchButtonPanel")->isEnabled(); }, 30000));
    }

    // The captions the catalogue's results show, in order (an unlinked one shows none).
    static std::vector<QString> Captions(const std::vector<const TDemoResource*>& resources, std::size_t count) {
        std::vector<QString> captions;
        for (std::size_t i = 0; i < std::min(count, resources.size()); ++i)
            captions.push_back(resources[i]->Linked ? QString::fromStdString(resources[i]->FileName) : QString());
        return captions;
    }
    std::vector<QString> TileCaptions() const {
        std::vector<QString> captions;
        for (const TRPartLayoutGroup* tile : W->Tiles()) captions.push_back(tile->RCaption());
        return captions;
    }

    static TDemoServices* demo;
    std::unique_ptr<TWindowUnderTest> W;
};
TDemoServices* WindowSearchEndToEndTest::demo = nullptr;

TEST_F(WindowSearchEndToEndTest, ASearchFillsTheListFromTheSitePagesOnAndFilters) {
    const std::vector<const TDemoResource*> expected = demo->Catalogue().Search("电影");
    ASSERT_GT(expected.size(), 200u);
    ASSERT_NO_FATAL_FAILURE(Search(QStringLiteral("电影")));
    EXPECT_TRUE(W->Hints.empty());
    EXPECT_EQ(TileCaptions(), Captions(expected, 100));
    EXPECT_EQ(W->Control<QLabel>("Lbl_SearchResult")->text(),
              QStringLiteral("共搜索到%1个资源").arg(expected.size()));
    EXPECT_TRUE(W->Control("Lbl_SearchResult")->isVisible());
    EXPECT_TRUE(W->Control("pnl_LoadRPart")->isHidden());
    EXPECT_TRUE(W->Control("ScrollBox1")->isVisible());
    const std::vector<QPoint> places = W->ShownTilePlaces();
    ASSERT_EQ(places.size(), 100u);
    EXPECT_EQ(places[99], QPoint(314, 10 + 49 * 65));

    // Scrolled to the very end: asked, answered Yes, the next ten pages arrive.
    W->Wheel(-120);
    EXPECT_TRUE(W->Hints.empty());
    W->Wheel(-100000);
    ASSERT_EQ(W->HintTexts(), std::vector<QString>{QStringLiteral("是否继续搜索下一页？")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !PagingBusy.load() && W->Control("ScrollBox1")->isVisible(); }, 30000));
    EXPECT_EQ(TileCaptions(), Captions(expected, 200));
    EXPECT_EQ(W->Control<QLabel>("Lbl_SearchResult")->text(),
              QStringLiteral("共搜索到%1个资源").arg(expected.size()));

    // Video: exactly the video tiles, in their order.
    W->Click(W->Control("Image2"));
    std::vector<QString> videos;
    for (const TRPartLayoutGroup* tile : W->Tiles())
        if (tile->RFileType() == RFTVideo) videos.push_back(tile->RCaption());
    ASSERT_FALSE(videos.empty());
    std::vector<QString> shown;
    for (const TRPartLayoutGroup* tile : W->Tiles())
        if (!tile->isHidden()) shown.push_back(tile->RCaption());
    EXPECT_EQ(shown, videos);
}

TEST_F(WindowSearchEndToEndTest, ATileAndABatchHandTheirLinksFromTheDetailPagesOver) {
    DetailIntervalSeconds = -1;
    ASSERT_NO_FATAL_FAILURE(Search(QStringLiteral("Golden")));
    const std::vector<const TDemoResource*> expected = demo->Catalogue().Search("Golden");
    std::vector<int> linked;   // tiles whose result has a detail page
    for (int i = 0; i < W->Tiles().size() && linked.size() < 3; ++i)
        if (expected[i]->Linked) linked.push_back(i);
    ASSERT_EQ(linked.size(), 3u);
    const auto link = [&](int i) { return expected[i]->Ed2kLink(); };

    TRPartLayoutGroup* single = W->Tiles()[linked[0]];
    W->ClickDownload(single);
    ASSERT_TRUE(QTest::qWaitFor([&] { return single->RStatus() == QStringLiteral("获取完成"); }, 20000));
    EXPECT_EQ(single->EMuleAddr().toStdString(), link(linked[0]));
    EXPECT_EQ(W->Agents.Calls, (std::vector<std::string>{"create", "add " + link(linked[0]), "commit", "release"}));
    EXPECT_EQ(ActiveDetailCount, 0);

    W->Agents.Calls.clear();
    W->Tiles()[linked[1]]->SetRChecked(true);
    W->Tiles()[linked[2]]->SetRChecked(true);
    W->Click(W->Control("Image7"));
    EXPECT_TRUE(BatchDownloadRunning);
    ASSERT_TRUE(QTest::qWaitFor([] { return !BatchDownloadRunning; }, 20000));
    EXPECT_EQ(W->Agents.Calls, (std::vector<std::string>{"create", "add " + link(linked[1]),
                                                          "add " + link(linked[2]), "commit", "release"}));
    for (int i : {linked[1], linked[2]}) EXPECT_EQ(W->Tiles()[i]->RStatus(), QStringLiteral("获取完成"));
    EXPECT_TRUE(W->Hints.empty());
}

}  // namespace
