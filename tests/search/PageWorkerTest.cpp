// The first-page and further-pages workers against a scripted site.
#include "WorkerFixture.h"
#include "ScriptedServer.h"

#include "common/FunLib.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/System.h"
#include "platform/TextCodec.h"
#include "search/SearchStart.h"
#include "search/SearchThread.h"

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {
using Script = TScriptedServer::TScript;

// The request line expected for list page `page`. `q` must already be encoded the way the site
// receives it.
std::string ListRequest(const std::string& q, int page) {
    return "GET /s.php?w=" + q + "&order=0&page=" + std::to_string(page) + " HTTP/1.0";
}

// SetUp points all four endpoint roots at this fixture's server. It also clears PagingBusy, so a
// guard left by an earlier test cannot block StartPaging. TearDown stops the server and restores
// the default roots.
class PageWorkerTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::u16string root = Utf8ToUtf16(server.Url(""));
        SetEndpointRoots({root, root, root, root});
        PagingBusy = false;
    }
    void TearDown() override {
        server.Stop();
        SetEndpointRoots(DefaultEndpointRoots());
    }
    // The statistics post, the count page, then `pages` list pages of one cell each.
    void ScriptSearch(const std::string& countText, int pages) {
        // This answers the statistics post; nothing reads its body.
        server.AddConnection(Script::Reply("HTTP/1.0 200 OK\r\n\r\nok"));
        server.AddConnection(Script::Reply(HttpOk(CountPageBody(countText))));
        for (int n = 1; n <= pages; ++n) server.AddConnection(Script::Reply(HttpOk(ListPageBody(n, 1))));
    }

    TScriptedServer server;
    TRecordingWindow window;
};

// The result is the leading codes, then one ThreadOverPage per page fetched, then the closing
// code. For example, ({ThreadOverProgress}, 2, ThreadOverFailed) gives Progress, Page, Page,
// Failed.
std::vector<WPARAM> Expected(std::initializer_list<WPARAM> head, int pages, WPARAM last) {
    std::vector<WPARAM> codes(head);
    codes.insert(codes.end(), pages, ThreadOverPage);
    codes.push_back(last);
    return codes;
}
// On the window's thread: a new search whose counters stand as after its earlier
// passes, then a further pass for `keyword`.
void StartFurtherPass(TRecordingWindow& window, const std::u16string& keyword, int total,
                      int pageCount, int fetchPassCount, int currentPage) {
    // Everything runs on the window's thread. BeginNewSearch returns a generation, and the
    // counters are set under that generation so they belong to the new search before StartPaging
    // reads them.
    window.Invoke([&] {
        const TSearchGeneration generation = BeginNewSearch();
        UpdateSearchState(generation, [&] {
            TotalResultCount = total;
            PageCount = pageCount;
            FetchPassCount = fetchPassCount;
            CurrentPage = currentPage;
        });
        StartPaging(keyword, window.Handle());
    });
}
}  // namespace

// PageCount is the count divided by ten and rounded up: 95→10, 101→11, and "5,000"→500 once the
// comma is dropped. The progress maximum is the count capped at 100. The first pass fetches at
// most ten pages and leaves CurrentPage at the last page fetched, or at 1 when none was. Even a
// count of 0 ends with ThreadOverDone and a FetchPassCount of 1.
TEST_F(PageWorkerTest, TheCountDecidesTheFirstPass) {
    const struct {
        const char* count;
        int pageCount;
        LPARAM progressMaximum;
        int pagesFetched;
        int currentPage;
    } cases[] = {
        {"0", 0, 0, 0, 1},
        {"95", 10, 95, 10, 10},
        {"100", 10, 100, 10, 10},
        {"101", 11, 100, 10, 10},
        {"5,000", 500, 100, 10, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        TScriptedServer site;
        const std::u16string root = Utf8ToUtf16(site.Url(""));
        // Each case's own server replaces the fixture's roots, and the fixture's TearDown restores
        // the defaults.
        SetEndpointRoots({root, root, root, root});
        site.AddConnection(Script::Reply("HTTP/1.0 200 OK\r\n\r\nok"));
        site.AddConnection(Script::Reply(HttpOk(CountPageBody(c.count))));
        for (int n = 1; n <= c.pagesFetched; ++n)
            site.AddConnection(Script::Reply(HttpOk(ListPageBody(n, 1))));
        TRecordingWindow recorder;
        recorder.Invoke([&] { StartSearch(u"abc", recorder.Handle()); });
        ASSERT_TRUE(recorder.WaitForEnd());

        EXPECT_EQ(recorder.Codes(), Expected({ThreadOverProgress}, c.pagesFetched, ThreadOverDone));
        EXPECT_EQ(recorder.Messages().front().Value, c.progressMaximum);
        EXPECT_EQ(PageCount.load(), c.pageCount);
        EXPECT_EQ(CurrentPage.load(), c.currentPage);
        EXPECT_EQ(FetchPassCount.load(), 1);
        site.Stop();
        const std::vector<std::string> lines = RequestLines(site.Received());
        // Two requests come before the list pages: the statistics POST, and the count page with no
        // page parameter.
        ASSERT_EQ(lines.size(), 2u + c.pagesFetched);
        EXPECT_EQ(lines[0], "POST /Tongji HTTP/1.0");
        EXPECT_EQ(lines[1], "GET /s.php?w=abc&order=0 HTTP/1.0");
        for (int n = 1; n <= c.pagesFetched; ++n) EXPECT_EQ(lines[1 + n], ListRequest("abc", n));
    }
}

// The statistics POST carries a form body of AppName and TongjiType, each passed through
// SwapEncodeText. It has its own user agent and no Referer. The keyword loses its outer white
// space, and its inner space becomes '+'. The count and list requests carry the site root as
// Referer and an MSIE 8 user agent.
TEST_F(PageWorkerTest, StatisticsRecordAndSiteHeaders) {
    ScriptSearch("1", 1);
    window.Invoke([&] { StartSearch(u"  abc def \t", window.Handle()); });
    ASSERT_TRUE(window.WaitForEnd());
    server.Stop();
    const std::vector<std::string> received = server.Received();
    ASSERT_EQ(received.size(), 3u);
    const std::string record = "AppName=" + Utf16ToUtf8(SwapEncodeText(u"Tallowfen")) +
                               "&TongjiType=" + Utf16ToUtf8(SwapEncodeText(u"1"));
    EXPECT_TRUE(received[0].ends_with("\r\n\r\n" + record)) << received[0];
    EXPECT_NE(received[0].find("Content-Type: application/x-www-form-urlencoded\r\n"), std::string::npos);
    EXPECT_NE(received[0].find("User-Agent: Mozilla/4.0 (compatible; Tallowfen)\r\n"), std::string::npos);
    EXPECT_EQ(received[0].find("Referer:"), std::string::npos);
    EXPECT_EQ(RequestLines(received)[1], "GET /s.php?w=abc+def&order=0 HTTP/1.0");
    for (const std::string& request : {received[1], received[2]}) {
        EXPECT_NE(request.find("Referer: " + server.Url("/") + "\r\n"), std::string::npos);
        EXPECT_NE(request.find("User-Agent: Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 6.1;"),
                  std::string::npos);
    }
}

TEST_F(PageWorkerTest, AKeywordReachesTheSiteAsUtf8) {
    ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
    ScriptSearch("0", 0);
    window.Invoke([&] { StartSearch(u"电影", window.Handle()); });
    ASSERT_TRUE(window.WaitForEnd());
    // The locale is reset only after the worker has finished, so its conversion ran under UTF-8.
    std::setlocale(LC_ALL, "C");
    server.Stop();
    EXPECT_EQ(RequestLines(server.Received())[1], "GET /s.php?w=%e7%94%b5%e5%bd%b1&order=0 HTTP/1.0");
}

// Either marker ends the search with ThreadOverNothing alone: the redirect script to the site
// root, or a count cell of zero. This holds even though the page also holds a count of 100. No
// list page is requested, and the pass is not counted.
TEST_F(PageWorkerTest, MarkersMeanNothingFound) {
    for (const bool redirect : {false, true}) {
        SCOPED_TRACE(redirect ? "redirect marker" : "no-result marker");
        TScriptedServer site;
        const std::u16string root = Utf8ToUtf16(site.Url(""));
        SetEndpointRoots({root, root, root, root});
        const std::string marker =
            redirect ? "<script>location.href='" + site.Url("") + "'</script>"
                     : "<td align=\"right\" nowrap style=\"padding-right:10px\">找到0个资源，用时0秒</td>";
        site.AddConnection(Script::Reply("HTTP/1.0 200 OK\r\n\r\n"));
        site.AddConnection(Script::Reply(HttpOk(marker + CountPageBody("100"))));
        TRecordingWindow recorder;
        recorder.Invoke([&] { StartSearch(u"x", recorder.Handle()); });
        ASSERT_TRUE(recorder.WaitForEnd());
        EXPECT_EQ(recorder.Codes(), std::vector<WPARAM>{ThreadOverNothing});
        EXPECT_EQ(FetchPassCount.load(), 0);
        site.Stop();
        EXPECT_EQ(site.Received().size(), 2u);
    }
}

// An empty count text has no digits, so reading the count fails. The search ends with
// ThreadOverFailed alone, and the pass is not counted.
TEST_F(PageWorkerTest, ACountWithoutDigitsFailsAndIsLogged) {
    ScriptSearch("", 0);
    window.Invoke([&] { StartSearch(u"x", window.Handle()); });
    ASSERT_TRUE(window.WaitForEnd());
    EXPECT_EQ(window.Codes(), std::vector<WPARAM>{ThreadOverFailed});
    EXPECT_EQ(FetchPassCount.load(), 0);

    // The failure is an "E1" line in today's log folder beside the executable.
    bool logged = false;
    const std::filesystem::path logs = GetExeDir() + "Log";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(logs)) {
        // Only files whose names start with "E1_" are read, and one holding the integer-conversion
        // message is enough. They are read in binary so the "\r\n" line ends stay as written.
        if (!entry.is_regular_file() || !entry.path().filename().string().starts_with("E1_")) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        logged = logged || text.str().find("is not a valid integer value\r\n") != std::string::npos;
    }
    EXPECT_TRUE(logged);
}

// The statistics connection is reset once its request arrives. The count and list requests still
// go through, and the one page delivers three records.
TEST_F(PageWorkerTest, AStatisticsServiceThatIsDownDoesNotStopTheSearch) {
    server.AddConnection(Script().ExpectRequest().Reset());
    server.AddConnection(Script::Reply(HttpOk(CountPageBody("3"))));
    server.AddConnection(Script::Reply(HttpOk(ListPageBody(1, 3))));
    window.Invoke([&] { StartSearch(u"x", window.Handle()); });
    ASSERT_TRUE(window.WaitForEnd());
    EXPECT_EQ(window.Codes(), Expected({ThreadOverProgress}, 1, ThreadOverDone));
    EXPECT_EQ(window.Messages()[1].Records.size(), 3u);
}

// A count of 30 gives three pages, and the third request gets a 500. Two pages are delivered and
// then ThreadOverFailed. The 20 records stay, the failed pass is not counted, and CurrentPage
// stands at 3, the page that failed.
TEST_F(PageWorkerTest, AListPageFailingMidwayEndsThePass) {
    server.AddConnection(Script::Reply("HTTP/1.0 200 OK\r\n\r\n"));
    server.AddConnection(Script::Reply(HttpOk(CountPageBody("30"))));
    server.AddConnection(Script::Reply(HttpOk(ListPageBody(1, 10))));
    server.AddConnection(Script::Reply(HttpOk(ListPageBody(2, 10))));
    server.AddConnection(Script::Reply("HTTP/1.0 500 Internal Server Error\r\n\r\n"));
    window.Invoke([&] { StartSearch(u"x", window.Handle()); });
    ASSERT_TRUE(window.WaitForEnd());
    EXPECT_EQ(window.Codes(), Expected({ThreadOverProgress}, 2, ThreadOverFailed));
    EXPECT_EQ(SearchResultList.Count(), 20u);   // what was delivered stays
    EXPECT_EQ(FetchPassCount.load(), 0);
    EXPECT_EQ(CurrentPage.load(), 3);
}

// Only tables whose opening tag equals the result-table source are read, so the leading navigation
// table is skipped. Each cell of a result table becomes one record. A cell with two anchors takes
// caption and URL from the second, entities kept as written. A cell with no anchor gets an empty
// caption and no keyword. A count of 15 gives two pages, and the second has no result table.
TEST_F(PageWorkerTest, PagesBecomeRecordsOnePerCell) {
    const std::string table =
        "<table style=\"width:700px;word-break:break-all;word-wrap:break-word\" border=\"0\" "
        "cellpadding=\"0\" cellspacing=\"0\">";
    const std::string page1 =
        "<html><body><table><tr><td><a href=\"/nav\">nav</a></td></tr></table>" + table +
        "<tr><td><a href=\"/d/1.html\">first</a> 文件大小：700 MB</td>"
        "<td>withdrawn 文件大小：1,234.5 MB</td></tr></table>" + table +
        "<tr><td><a href=\"/x\">one</a><a href=\"d/2.html\">two &amp; more</a>文件大小：5KB</td></tr>"
        "</table></body></html>";
    server.AddConnection(Script::Reply("HTTP/1.0 200 OK\r\n\r\n"));
    server.AddConnection(Script::Reply(HttpOk(CountPageBody("15"))));
    server.AddConnection(Script::Reply(HttpOk(page1)));
    server.AddConnection(Script::Reply(HttpOk("<html><body>no results table</body></html>")));
    window.Invoke([&] { StartSearch(u"kw", window.Handle()); });
    ASSERT_TRUE(window.WaitForEnd());
    const std::vector<TReceivedMessage> messages = window.Messages();
    ASSERT_EQ(window.Codes(), Expected({ThreadOverProgress}, 2, ThreadOverDone));
    EXPECT_EQ(messages[0].Value, 15);

    const std::vector<TSearchObjRef>& records = messages[1].Records;
    ASSERT_EQ(records.size(), 3u);
    const std::u16string referer = Utf8ToUtf16(server.Url("/s.php?w=kw&order=0&page=1"));
    EXPECT_EQ(records[0]->Caption, u"first");
    EXPECT_EQ(records[0]->SearchUrl, u"/d/1.html");
    EXPECT_EQ(records[0]->KeyWords, u"kw");
    EXPECT_EQ(records[0]->Size, u"文件大小：700 MB");
    EXPECT_EQ(records[1]->Caption, u"");
    EXPECT_EQ(records[1]->KeyWords, u"");
    EXPECT_EQ(records[1]->Size, u"文件大小：1,234.5 MB");
    EXPECT_EQ(records[2]->Caption, u"two &amp; more");
    EXPECT_EQ(records[2]->SearchUrl, u"d/2.html");
    // "5KB" has no space before the unit, so the size falls back to the raw text from the cell's
    // content through the following </table>.
    EXPECT_TRUE(records[2]->Size.starts_with(u"<a href=\"/x\">one</a>")) << Utf16ToUtf8(records[2]->Size);
    EXPECT_TRUE(records[2]->Size.ends_with(u"</table>"));
    for (const TSearchObjRef& record : records) {
        EXPECT_EQ(record->Referer, referer);
        EXPECT_EQ(record->SourceIndex, 0);
        EXPECT_EQ(record->SourcePage, 0);
    }
    EXPECT_TRUE(messages[2].Records.empty());   // a page without a result table
    EXPECT_EQ(SearchResultList.Count(), 3u);
}

// Further passes after a first pass of 10 pages: how many pages, which, and the maximum.
TEST_F(PageWorkerTest, FurtherPassesContinueFromTheCounters) {
    // The first page fetched is always CurrentPage+1. The progress maximum is the total minus 100
    // per earlier pass, capped at 100: 205 after one pass gives 100, after two gives 5, and 95
    // gives −5. The last page does not follow PageCount alone: 150 results with PageCount 15 still
    // fetch page 16, and a search already fetched in full asks for one page past its end.
    const struct {
        int total;
        int pageCount;
        int fetchPassCount;
        int currentPage;
        LPARAM progressMaximum;
        int firstPage;
        int lastPage;
    } cases[] = {
        {500, 50, 1, 10, 100, 11, 20},
        {155, 16, 1, 10, 55, 11, 16},
        {150, 15, 1, 10, 50, 11, 16},
        {205, 21, 1, 10, 100, 11, 20},
        {205, 21, 2, 20, 5, 21, 21},   // the second further pass of 205 results
        {95, 10, 1, 10, -5, 11, 11},   // everything fetched already: one page past the end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.total);
        TScriptedServer site;
        const std::u16string root = Utf8ToUtf16(site.Url(""));
        SetEndpointRoots({root, root, root, root});
        for (int n = c.firstPage; n <= c.lastPage; ++n)
            site.AddConnection(Script::Reply(HttpOk(ListPageBody(n, 2))));
        TRecordingWindow recorder;
        StartFurtherPass(recorder, u"kw", c.total, c.pageCount, c.fetchPassCount, c.currentPage);
        ASSERT_TRUE(recorder.WaitForEnd());
        // The window's end code can arrive before the worker lets go of PagingBusy, so the test
        // waits for both.
        ASSERT_TRUE(WaitForPagingToEnd());
        const int pages = c.lastPage - c.firstPage + 1;
        EXPECT_EQ(recorder.Codes(), Expected({ThreadOverProgress}, pages, ThreadOverDone));
        EXPECT_EQ(recorder.Messages().front().Value, c.progressMaximum);
        EXPECT_EQ(CurrentPage.load(), c.lastPage);
        EXPECT_EQ(FetchPassCount.load(), c.fetchPassCount + 1);
        // Each scripted page holds two cells, so two records per page.
        EXPECT_EQ(SearchResultList.Count(), 2u * pages);
        site.Stop();
        const std::vector<std::string> lines = RequestLines(site.Received());
        ASSERT_EQ(lines.size(), static_cast<std::size_t>(pages));
        for (int n = c.firstPage; n <= c.lastPage; ++n) EXPECT_EQ(lines[n - c.firstPage], ListRequest("kw", n));
    }
}

// Page 12's connection closes without an answer, so one page is delivered and then
// ThreadOverFailed. CurrentPage is left at 12 and the pass is not counted. The next StartPaging is
// not blocked, and its last request is page 13, so page 12 is not tried again.
TEST_F(PageWorkerTest, AFailedFurtherPassFreesPagingAndSkipsThePageNextTime) {
    server.AddConnection(Script::Reply(HttpOk(ListPageBody(11, 1))));
    server.AddConnection(Script().ExpectRequest().Close());   // page 12: closed without an answer
    server.AddConnection(Script::Reply(HttpOk(ListPageBody(13, 1))));
    StartFurtherPass(window, u"kw", 125, 13, 1, 10);
    ASSERT_TRUE(window.WaitForEnd());
    ASSERT_TRUE(WaitForPagingToEnd());
    EXPECT_EQ(window.Codes(), Expected({ThreadOverProgress}, 1, ThreadOverFailed));
    EXPECT_EQ(CurrentPage.load(), 12);
    EXPECT_EQ(FetchPassCount.load(), 1);

    window.Invoke([&] { StartPaging(u"kw", window.Handle()); });
    ASSERT_TRUE(window.WaitForEnd());
    ASSERT_TRUE(WaitForPagingToEnd());
    server.Stop();
    EXPECT_EQ(RequestLines(server.Received()).back(), ListRequest("kw", 13));
    EXPECT_EQ(FetchPassCount.load(), 2);
}

// The thread starter passed to StartPaging throws, and StartPaging lets the exception through. It
// must leave PagingBusy false and send no message. A later StartPaging with the default starter
// then fetches page 11.
TEST_F(PageWorkerTest, APagingWorkerThatCannotStartLeavesPagingFree) {
    server.AddConnection(Script::Reply(HttpOk(ListPageBody(11, 1))));
    window.Invoke([&] {
        const TSearchGeneration generation = BeginNewSearch();
        UpdateSearchState(generation, [] {
            TotalResultCount = 105;
            PageCount = 11;
            FetchPassCount = 1;
            CurrentPage = 10;
        });
        EXPECT_THROW(StartPaging(u"kw", window.Handle(), [](TThread&) { throw Exception("no thread to be had"); }),
                     Exception);
    });
    EXPECT_FALSE(PagingBusy.load());
    EXPECT_TRUE(window.Codes().empty());

    // Paging works again.
    window.Invoke([&] { StartPaging(u"kw", window.Handle()); });
    ASSERT_TRUE(window.WaitForEnd());
    ASSERT_TRUE(WaitForPagingToEnd());
    server.Stop();
    // A single request in all: the failed start never reached the server.
    EXPECT_EQ(RequestLines(server.Received()), std::vector<std::string>{ListRequest("kw", 11)});
}

// The window starts a new search while a further-pages worker of the old one runs:
// from then on nothing of the old worker reaches the new search.
TEST_F(PageWorkerTest, AnOlderPagingWorkerDeliversNothingIntoANewerSearch) {
    for (int n = 11; n <= 20; ++n) server.AddConnection(Script::Reply(HttpOk(ListPageBody(n, 3))));
    bool newSearchStarted = false;
    int deliveredAfterNewSearch = 0;
    // On the first page message the handler begins a new search. Every message after that would
    // count as delivered into the new search, the old worker's own end code included. The test
    // therefore waits on the paging guard rather than on the window's end.
    window.OnMessage = [&](const TReceivedMessage& message) {
        if (newSearchStarted) ++deliveredAfterNewSearch;
        if (message.Code == ThreadOverPage && !newSearchStarted) {
            BeginNewSearch();   // as the window does when the user searches again
            newSearchStarted = true;
        }
    };
    StartFurtherPass(window, u"old", 500, 50, 1, 10);
    ASSERT_TRUE(WaitForPagingToEnd());
    // An empty Invoke, so the window's thread has handled what reached it before the counts are
    // read.
    window.Invoke([] {});
    EXPECT_EQ(deliveredAfterNewSearch, 0);
    EXPECT_EQ(SearchResultList.Count(), 0u);
    // The counters are the fresh search's: CurrentPage 1, the rest 0, and none of the old pages'
    // records.
    EXPECT_EQ(CurrentPage.load(), 1);
    EXPECT_EQ(FetchPassCount.load(), 0);
    EXPECT_EQ(TotalResultCount.load(), 0);
}

// The window starts the next pass in its handler of the previous pass's code 1, before
// that worker has ended: the ending worker must leave the new pass's guard alone.
TEST_F(PageWorkerTest, APassStartedOnTheCodeOneOfTheLastKeepsItsPagingGuard) {
    // The first pass fetches page 2, and the second pass's request is held without an answer.
    server.AddConnection(Script::Reply(HttpOk(ListPageBody(2, 1))));
    server.AddConnection(Script().ExpectRequest().Stall());   // the second pass waits here
    bool secondPassStarted = false;
    window.OnMessage = [&](const TReceivedMessage& message) {
        if (message.Msg == UM_THREAD_OVER && message.Code == ThreadOverDone && !secondPassStarted) {
            secondPassStarted = true;
            // The next pass starts inside the ThreadOverDone handler, while the first worker is
            // still ending.
            StartPaging(u"kw", window.Handle());
        }
    };
    // 11 results with page 1 fetched: one page per pass.
    StartFurtherPass(window, u"kw", 11, 2, 1, 1);
    // The two requests are page 2 of the first pass and the held request of the second.
    ASSERT_TRUE(server.WaitForRequests(2));
    // The first worker clears its guard right after its code 1; by now it has long done
    // so if it were going to. Watch a little longer all the same.
    bool guardLost = false;
    // This polls PagingBusy about 200 times, a millisecond apart.
    for (int i = 0; i < 200 && !guardLost; ++i) {
        guardLost = !PagingBusy.load();
        SleepMs(1);
    }
    EXPECT_FALSE(guardLost);
    server.Stop();   // the second pass fails, and its own end clears the guard
    ASSERT_TRUE(WaitForPagingToEnd());
    // Each pass opens with its progress code. The second pass fails once the server stops.
    EXPECT_EQ(window.Codes(), (std::vector<WPARAM>{ThreadOverProgress, ThreadOverPage, ThreadOverDone,
                                                   ThreadOverProgress, ThreadOverFailed}));
}
