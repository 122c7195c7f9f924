// A whole search against the local demo services: what the user would expect to see.
#include "WorkerFixture.h"

#include "DemoServices.h"
#include "platform/TextCodec.h"
#include "search/SearchStart.h"
#include "search/SearchThread.h"

#include <gtest/gtest.h>

#include <clocale>

namespace {
class DemoSearchTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The search code's narrow-charset conversions follow the C locale, so the Chinese keyword
        // needs UTF-8.
        ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
        TDemoOptions options;
        // Item 2 answers with the overload page; the detail test relies on it.
        options.OverloadItems = {2};
        demo = new TDemoServices(options);
        const TDemoRoots& roots = demo->Roots();
        // All four service roots point at the demo. TearDownTestSuite restores the defaults and
        // the "C" locale so later suites see neither.
        SetEndpointRoots({Utf8ToUtf16(roots.Site), Utf8ToUtf16(roots.Account),
                          Utf8ToUtf16(roots.Update), Utf8ToUtf16(roots.Forum)});
    }
    static void TearDownTestSuite() {
        delete demo;
        demo = nullptr;
        SetEndpointRoots(DefaultEndpointRoots());
        std::setlocale(LC_ALL, "C");
    }
    static TDemoServices* demo;
};
TDemoServices* DemoSearchTest::demo = nullptr;

// Gathers the records of every ThreadOverPage message in the order they arrived.
std::vector<TSearchObjRef> DeliveredRecords(TRecordingWindow& window) {
    std::vector<TSearchObjRef> records;
    for (const TReceivedMessage& message : window.Messages())
        if (message.Code == ThreadOverPage)
            records.insert(records.end(), message.Records.begin(), message.Records.end());
    return records;
}
}  // namespace

TEST_F(DemoSearchTest, ListPagesBecomeTheCataloguesResultsInOrder) {
    // The catalogue's own search gives the order the pages must deliver.
    const std::vector<const TDemoResource*> expected = demo->Catalogue().Search("电影");
    ASSERT_GT(expected.size(), 100u);
    TRecordingWindow window;
    // StartSearch is called through Invoke so it runs on the window's thread.
    window.Invoke([&] { StartSearch(u"电影", window.Handle()); });
    ASSERT_TRUE(window.WaitForEnd());
    EXPECT_EQ(window.Codes().back(), ThreadOverDone);
    // The counter reports every match, even though the first pass delivers only 100 records.
    EXPECT_EQ(TotalResultCount.load(), static_cast<std::int32_t>(expected.size()));

    const std::vector<TSearchObjRef> records = DeliveredRecords(window);
    ASSERT_EQ(records.size(), 100u);
    for (std::size_t i = 0; i < records.size(); ++i) {
        const TDemoResource& resource = *expected[i];
        const TSearchObj& record = *records[i];
        SCOPED_TRACE(resource.FileName);
        // Unlinked resources still appear, with empty caption and URL, but always with their size.
        if (resource.Linked) {
            EXPECT_EQ(Utf16ToUtf8(record.Caption), resource.FileName);
            EXPECT_EQ(record.KeyWords, u"电影");
            EXPECT_TRUE(Utf16ToUtf8(record.SearchUrl).ends_with("/d/" + std::to_string(resource.Id) + ".html"));
        } else {
            EXPECT_EQ(record.Caption, u"");
            EXPECT_EQ(record.SearchUrl, u"");
        }
        EXPECT_NE(Utf16ToUtf8(record.Size).find(resource.SizeText), std::string::npos);
    }
    // The search also leaves a statistics record at the demo account service.
    const std::vector<TDemoStatisticsRecord> statistics = demo->State().StatisticsRecords();
    ASSERT_FALSE(statistics.empty());
    EXPECT_EQ(statistics.back().AppName, "Tallowfen");
    EXPECT_EQ(statistics.back().TongjiType, "1");
}

TEST_F(DemoSearchTest, PagingOnReachesEveryResult) {
    const std::size_t expected = demo->Catalogue().Search("电影").size();
    TRecordingWindow window;
    window.Invoke([&] { StartSearch(u"电影", window.Handle()); });
    ASSERT_TRUE(window.WaitForEnd());
    // Each StartPaging pass adds pages. The ASSERTs leave the test if a pass ends without
    // ThreadOverDone, so the loop cannot run forever.
    while (DeliveredRecords(window).size() < expected) {
        window.Invoke([&] { StartPaging(u"电影", window.Handle()); });
        ASSERT_TRUE(window.WaitForEnd());
        ASSERT_TRUE(WaitForPagingToEnd());
        ASSERT_EQ(window.Codes().back(), ThreadOverDone);
    }
    EXPECT_EQ(DeliveredRecords(window).size(), expected);
    // The shared result list holds every record, and the page counter ends at the last page.
    EXPECT_EQ(SearchResultList.Count(), expected);
    EXPECT_EQ(CurrentPage.load(), PageCount.load());
}

TEST_F(DemoSearchTest, NothingFoundForAnUnknownKeyword) {
    TRecordingWindow window;
    window.Invoke([&] { StartSearch(u"zzzz-no-such-title", window.Handle()); });
    ASSERT_TRUE(window.WaitForEnd());
    // An unknown keyword produces only the "nothing" code, with no pages.
    EXPECT_EQ(window.Codes(), std::vector<WPARAM>{ThreadOverNothing});
}

TEST_F(DemoSearchTest, DetailPagesGiveTheLinkOrTheOverloadPage) {
    const TDemoResource& first = *demo->Catalogue().Find(1);
    auto good = std::make_shared<TSearchObj>();
    good->SearchUrl = Utf8ToUtf16(demo->Roots().Site + "/d/1.html");
    auto busy = std::make_shared<TSearchObj>();
    busy->SearchUrl = Utf8ToUtf16(demo->Roots().Site + "/d/2.html");
    // The detail worker reads the shared BatchDetailList: the good item first, then the overloaded
    // one.
    BatchDetailList = {good, busy};
    TRecordingWindow window;
    auto* worker = new TKestavoSearchDetailThread();
    worker->SetMainHandle(window.Handle());
    worker->SetFromType(2);
    // The worker runs nothing until Resume.
    worker->Resume();
    ASSERT_TRUE(window.WaitForEnd());
    const std::vector<TReceivedMessage> messages = window.Messages();
    // One code-2 message per item, then DetailBatchDone.
    ASSERT_EQ(window.Codes(), (std::vector<WPARAM>{2, 2, DetailBatchDone}));
    EXPECT_EQ(messages[0].Status, "");
    EXPECT_EQ(messages[0].Ed2k, first.Ed2kLink());
    // The overloaded item gives status "L" and leaves its eMuleAddr empty.
    EXPECT_EQ(messages[1].Status, "L");
    EXPECT_EQ(busy->eMuleAddr, u"");
    // Emptied so the shared list does not carry these items into other tests.
    BatchDetailList.clear();
}
