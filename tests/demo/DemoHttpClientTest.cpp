// The services spoken to by the client's own HTTP/1.0 client, with the request
// settings the workers use.
#include "DemoTestSupport.h"
#include "settings/UnitGlobalVars.h"
#include "common/FunLib.h"
#include "http/HttpCli.h"
#include "platform/TextCodec.h"
#include "search/UnitLocalFun.h"

#include <clocale>

namespace {

// Fixture that adds one step to the shared services setup: once the services run, SiteRootUrl is
// set to their site root, converted to UTF-16.
class DemoHttpClient : public TDemoServicesTest {
protected:
    static void SetUpTestSuite()
    {
        // Set before the services start, so the whole suite runs under a UTF-8 C locale.
        std::setlocale(LC_ALL, "C.UTF-8");
        TDemoServicesTest::SetUpTestSuite();
        // Must follow the base call, because Roots() reads the services that call creates.
        SiteRootUrl = Utf8ToUtf16(Roots().Site);
    }
};

} // namespace

TEST_F(DemoHttpClient, SearchesLikeTheFirstPageWorker)
{
    THttpCli client;
    TStringStream page;
    client.URL = CountPageUrl("电影");
    client.Reference = ListPageReferer();
    client.Agent = SiteUserAgent;
    client.RcvdStream = &page;
    client.Get();
    EXPECT_EQ(client.StatusCode(), 200);
    // The count parsed from the count page must equal the catalogue's own number of matches for
    // the keyword.
    EXPECT_EQ(ReadResultCount(page.DataString()), static_cast<std::int32_t>(Services().Catalogue().Search("电影").size()));

    TStringStream list;
    // The same client is reused and only the address and receiving stream change, so the referer
    // and agent set above go out again.
    client.URL = ListPageUrl("电影", 3);
    client.RcvdStream = &list;
    client.Get();
    EXPECT_EQ(CountOf(list.Bytes(), DemoResultTableSource), 10u);
}

TEST_F(DemoHttpClient, LogsInAndPostsStatisticsLikeTheWorkers)
{
    // Each post uses a fresh client. The UTF-16 body is converted with UnicodeToAnsi before
    // sending, and the raw reply bytes are returned.
    const auto post = [](const std::u16string& url, const std::u16string& body) {
        THttpCli client;
        TStringStream sent(UnicodeToAnsi(body));
        TStringStream reply;
        client.URL = url;
        client.Agent = SiteUserAgent;
        client.SendStream = &sent;
        client.RcvdStream = &reply;
        client.Post();
        return reply.Bytes();
    };
    const std::u16string login = Utf8ToUtf16(Roots().Account) + u"/Login";
    EXPECT_EQ(post(login, u"UserName=" + SwapEncodeText(u"测试用户") + u"&Password=" + SwapEncodeText(u"tallowfen2013")),
              R"({"LoginState":1})");
    EXPECT_EQ(post(login, u"UserName=" + SwapEncodeText(u"测试用户") + u"&Password=" + SwapEncodeText(u"wrong")),
              R"({"LoginState":0})");
    // Its reply is not checked; what the service recorded is read below instead.
    post(Utf8ToUtf16(Roots().Account) + u"/Tongji",
         u"AppName=" + SwapEncodeText(u"Tallowfen") + u"&TongjiType=" + SwapEncodeText(u"1"));

    // SetUp cleared what was received, so only this test's two logins count, in order, the refused
    // one included.
    const auto attempts = Services().State().LoginAttempts();
    ASSERT_EQ(attempts.size(), 2u);
    EXPECT_TRUE(attempts[0].Accepted);
    EXPECT_EQ(attempts[1].Password, "wrong");
    const auto records = Services().State().StatisticsRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].AppName, "Tallowfen");
    EXPECT_EQ(records[0].TongjiType, "1");
}
