// The detail worker against a scripted site: replies, statuses, links and waits.
#include "WorkerFixture.h"
#include "ScriptedServer.h"

#include "http/HttpCli.h"
#include "platform/Exception.h"
#include "platform/TextCodec.h"
#include "search/SearchThread.h"

#include <gtest/gtest.h>

namespace {
using Script = TScriptedServer::TScript;

// The "overload" case below expects status "L" for this page and leaves the record's address
// untouched.
const std::string OverloadPage =
    "<html><head><title>抱歉，请您明天再来</title></head><body>服务器负担过重，请稍后再试</body></html>";

// The page's only anchor points at `link`, so a link starting with the ed2k prefix comes back
// unchanged as the extracted address.
std::string DetailPage(const std::string& link) {
    return "<html><body><p>详情</p><a href=\"" + link + "\">下载</a></body></html>";
}

// Both addresses are stored as UTF-16. Other fields keep their defaults, so KeyWords is left
// empty.
TSearchObjRef Record(const std::string& url, const std::string& referer) {
    auto record = std::make_shared<TSearchObj>();
    record->SearchUrl = Utf8ToUtf16(url);
    record->Referer = Utf8ToUtf16(referer);
    return record;
}

// From-type 1 means one record, answered by a single UM_GET_SINGLE_DETAIL message with
// DetailSingleReply. The test keeps no pointer after Resume and waits instead for the window's end
// message.
void StartSingle(const TSearchObjRef& record, HWND window) {
    auto* worker = new TKestavoSearchDetailThread();
    worker->SetSearchObject(record);
    // The worker gets a narrow copy, made with UnicodeToAnsi, of the address the record holds.
    worker->SetSearchUrl(UnicodeToAnsi(record->SearchUrl));
    worker->SetReferer(record->Referer);
    worker->SetKeyWords(record->KeyWords);
    worker->SetMainHandle(window);
    worker->SetFromType(1);
    worker->Resume();
}

// From-type 2 with no record set: the worker reads the global BatchDetailList. Each batch test
// therefore fills that list first and clears it afterwards.
void StartBatch(HWND window) {
    auto* worker = new TKestavoSearchDetailThread();
    worker->SetMainHandle(window);
    worker->SetFromType(2);
    worker->Resume();
}

// A detail worker that cannot get an HTTP client.
class TClientlessDetailThread : public TKestavoSearchDetailThread {
protected:
    // The client factory throws, so a test can check that a worker failing before any request
    // still sends its closing message.
    std::unique_ptr<THttpCli> CreateClient() override { throw Exception("no HTTP client to be had"); }
};
}  // namespace

TEST(DetailWorker, OneRecordEachOutcome) {
    const struct {
        const char* name;
        std::string response;
        std::string status;
        std::string ed2k;
    } cases[] = {
        {"link", HttpOk(DetailPage("ed2k://|file|a.avi|700|H|/")), "", "ed2k://|file|a.avi|700|H|/"},
        {"no anchor", HttpOk("<html><body>gone</body></html>"), "", "ed2k://|"},
        {"overload", HttpOk(OverloadPage), "L", "unchanged"},
        {"not found", "HTTP/1.0 404 Not Found\r\n\r\nmissing", "E", "unchanged"},
        {"closed", "", "E", "unchanged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TScriptedServer site;
        site.AddConnection(Script::Reply(c.response));
        TRecordingWindow window;
        const TSearchObjRef record = Record(site.Url("/d/1.html"), "http://list.example/s.php?page=1");
        // The preset address shows which outcomes leave eMuleAddr alone.
        record->eMuleAddr = u"unchanged";
        StartSingle(record, window.Handle());
        ASSERT_TRUE(window.WaitForEnd());
        const std::vector<TReceivedMessage> messages = window.Messages();
        // A single fetch ends with its one reply and sends nothing else.
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].Msg, UM_GET_SINGLE_DETAIL);
        EXPECT_EQ(messages[0].Code, DetailSingleReply);
        EXPECT_EQ(messages[0].Status, c.status);
        EXPECT_EQ(messages[0].Records[0], record);
        EXPECT_EQ(messages[0].Ed2k, c.ed2k);
        site.Stop();
        const std::string request = site.Received().at(0);
        // The request is HTTP/1.0 with the path alone. It carries the record's referer word for
        // word and an MSIE 8 user agent.
        EXPECT_TRUE(request.starts_with("GET /d/1.html HTTP/1.0\r\n"));
        EXPECT_NE(request.find("Referer: http://list.example/s.php?page=1\r\n"), std::string::npos);
        EXPECT_NE(request.find("User-Agent: Mozilla/4.0 (compatible; MSIE 8.0;"), std::string::npos);
    }
}

// The three connections answer in order: success, server error, success. The batch sends one
// code-2 message per record in list order, then DetailBatchDone.
TEST(DetailWorker, ABatchRepliesInOrderAndPausesAfterEachSuccess) {
    TScriptedServer site;
    site.AddConnection(Script::Reply(HttpOk(DetailPage("ed2k://|file|1.avi|1|A|/"))));
    site.AddConnection(Script::Reply("HTTP/1.0 500 Internal Server Error\r\n\r\n"));
    site.AddConnection(Script::Reply(HttpOk(DetailPage("ed2k://|file|3.avi|3|C|/"))));
    BatchDetailList = {Record(site.Url("/d/1.html"), "r1"), Record(site.Url("/d/2.html"), "r2"),
                       Record(site.Url("/d/3.html"), "r3")};
    // The records are kept by pointer so the messages and addresses can be checked against them.
    const std::vector<TSearchObjRef> batch = BatchDetailList;
    TRecordingWindow window;
    StartBatch(window.Handle());
    ASSERT_TRUE(window.WaitForEnd());
    const std::vector<TReceivedMessage> messages = window.Messages();
    ASSERT_EQ(window.Codes(), (std::vector<WPARAM>{2, 2, 2, DetailBatchDone}));
    EXPECT_EQ(messages[0].Status, "");
    EXPECT_EQ(messages[1].Status, "E");
    EXPECT_EQ(messages[2].Status, "");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(messages[i].Records[0], batch[i]);
    EXPECT_EQ(batch[0]->eMuleAddr, u"ed2k://|file|1.avi|1|A|/");
    EXPECT_EQ(batch[1]->eMuleAddr, u"");
    EXPECT_EQ(batch[2]->eMuleAddr, u"ed2k://|file|3.avi|3|C|/");
    // A second's pause follows every success, the last one included.
    const auto gap = [&](int from, int to) { return messages[to].At - messages[from].At; };
    // A margin of 950 ms rather than 1000 allows for timer coarseness. Gap 0→1 covers the pause
    // after the first success, and gap 2→3 the pause after the third, before the end code. The gap
    // after the error is not checked.
    EXPECT_GE(gap(0, 1), std::chrono::milliseconds(950));
    EXPECT_GE(gap(2, 3), std::chrono::milliseconds(950));
    site.Stop();
    const std::vector<std::string> received = site.Received();
    ASSERT_EQ(received.size(), 3u);
    // Each request carries its own record's referer.
    EXPECT_NE(received[1].find("Referer: r2\r\n"), std::string::npos);
    // The global is cleared so the next test starts with an empty batch.
    BatchDetailList.clear();
}

// An empty list sends DetailBatchEmpty alone, with no per-record message.
TEST(DetailWorker, AnEmptyBatchSendsOnlyItsEnd) {
    BatchDetailList.clear();
    TRecordingWindow window;
    StartBatch(window.Handle());
    ASSERT_TRUE(window.WaitForEnd());
    EXPECT_EQ(window.Codes(), std::vector<WPARAM>{DetailBatchEmpty});
}

// No server runs here, because the factory throws before any connection is tried.
TEST(DetailWorker, ASingleFetchThatFailsBeforeFetchingStillAnswersWithAnError) {
    TRecordingWindow window;
    const TSearchObjRef record = Record("http://127.0.0.1:9/d/1.html", "r1");
    auto* worker = new TClientlessDetailThread();
    worker->SetSearchObject(record);
    worker->SetSearchUrl(UnicodeToAnsi(record->SearchUrl));
    worker->SetMainHandle(window.Handle());
    worker->SetFromType(1);
    worker->Resume();
    // Without the answer the tile would stay detached and hold a place in flight for good.
    ASSERT_TRUE(window.WaitForEnd());
    const std::vector<TReceivedMessage> messages = window.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].Code, DetailSingleReply);
    EXPECT_EQ(messages[0].Status, "E");
    EXPECT_EQ(messages[0].Records[0], record);
    // The failed record's address is left empty.
    EXPECT_EQ(record->eMuleAddr, u"");
}

// An empty list still closes with DetailBatchEmpty. Two records close with DetailBatchDone and
// send no per-record message, since the factory throws before the first fetch.
TEST(DetailWorker, ABatchThatFailsBeforeItsFirstFetchStillEndsWithItsClosingCode) {
    const struct {
        const char* name;
        std::vector<TSearchObjRef> batch;
        WPARAM closing;
    } cases[] = {
        {"empty", {}, DetailBatchEmpty},
        {"two records", {Record("http://127.0.0.1:9/d/1.html", "r1"), Record("http://127.0.0.1:9/d/2.html", "r2")},
         DetailBatchDone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BatchDetailList = c.batch;
        TRecordingWindow window;
        auto* worker = new TClientlessDetailThread();
        worker->SetMainHandle(window.Handle());
        worker->SetFromType(2);
        worker->Resume();
        // Without it the window would take the batch for running for good.
        ASSERT_TRUE(window.WaitForEnd());
        EXPECT_EQ(window.Codes(), std::vector<WPARAM>{c.closing});
        // No record's address is filled in.
        for (const TSearchObjRef& record : c.batch) EXPECT_EQ(record->eMuleAddr, u"");
    }
    BatchDetailList.clear();
}
