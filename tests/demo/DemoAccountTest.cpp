#include "DemoAccount.h"
#include "DemoTestSupport.h"
#include "common/FunLib.h"

#include <nlohmann/json.hpp>

#include <clocale>

namespace {

// The scrambled value exactly as the client puts it into a form body.
std::string Scrambled(const std::u16string& text)
{
    std::string out;
    for (const char16_t c : SwapEncodeText(text)) out += static_cast<char>(c);
    return out;
}

std::string LoginBody(const std::u16string& name, const std::u16string& password)
{
    return "UserName=" + Scrambled(name) + "&Password=" + Scrambled(password);
}

class DemoAccount : public TDemoServicesTest {
protected:
    // The client's ANSI code page is UTF-8 on our machines.
    static void SetUpTestSuite()
    {
        std::setlocale(LC_ALL, "C.UTF-8");
        TDemoServicesTest::SetUpTestSuite();
    }
    static TFetched Login(const std::string& body) { return FetchPost(Roots().Account, "/Login", body); }
};

} // namespace

TEST_F(DemoAccount, AcceptsTheDemoAccountsWithTheOneReplyText)
{
    const TFetched demo = Login(LoginBody(u"demo", u"demo123"));
    EXPECT_EQ(demo.Status, 200);
    EXPECT_EQ(demo.Body, R"({"LoginState":1})");
    EXPECT_EQ(Login(LoginBody(u"测试用户", u"tallowfen2013")).Body, R"({"LoginState":1})");

    const auto attempts = Services().State().LoginAttempts();
    ASSERT_EQ(attempts.size(), 2u);
    EXPECT_EQ(attempts[0].UserName, "demo");
    EXPECT_EQ(attempts[0].Password, "demo123");
    EXPECT_TRUE(attempts[0].Accepted);
    EXPECT_EQ(attempts[1].UserName, "测试用户");
}

TEST_F(DemoAccount, RefusesEverythingElse)
{
    const std::string cases[] = {
        LoginBody(u"demo", u"demo1234"),
        LoginBody(u"Demo", u"demo123"),            // names are compared exactly
        LoginBody(u"", u"demo123"),                 // a blank name the dialog trimmed away
        "UserName=" + Scrambled(u"demo") + "&Password=demo123",   // not scrambled
        "Password=" + Scrambled(u"demo123"),
        "",
        "UserName=%%%&Password=\xff\xfe",
    };
    for (const auto& body : cases) {
        const TFetched reply = Login(body);
        EXPECT_EQ(reply.Status, 200);
        EXPECT_EQ(reply.Body, R"({"LoginState":0})") << body;
    }
    const auto attempts = Services().State().LoginAttempts();
    ASSERT_EQ(attempts.size(), std::size(cases));
    EXPECT_EQ(attempts[2].UserName, "");
    EXPECT_EQ(attempts[2].Password, "demo123");
    for (const auto& attempt : attempts) EXPECT_FALSE(attempt.Accepted);
    EXPECT_EQ(attempts[6].Body, cases[6]);
}

TEST_F(DemoAccount, DecodesValuesWithPlusSlashPaddingAndLineBreaks)
{
    // ">>>" gives "Pj4+", "??>" gives "Pz8+", "???" gives "Pz8/": the characters a form
    // decoder would spoil. A password of 60 bytes wraps after 76 Base64 characters.
    const std::string awkward = ">>>???a";
    const std::string longPassword(60, 'x');
    Services().State().AddAccount("plus/slash", awkward);
    Services().State().AddAccount("long", longPassword);
    ASSERT_NE(Scrambled(u">>>???a").find_first_of("+/"), std::string::npos);
    ASSERT_NE(Scrambled(std::u16string(60, u'x')).find("\r\n"), std::string::npos);

    EXPECT_EQ(Login(LoginBody(u"plus/slash", u">>>???a")).Body, R"({"LoginState":1})");
    EXPECT_EQ(Login(LoginBody(u"long", std::u16string(60, u'x'))).Body, R"({"LoginState":1})");
    EXPECT_EQ(Login(LoginBody(u"long", std::u16string(59, u'x'))).Body, R"({"LoginState":0})");

    const auto attempts = Services().State().LoginAttempts();
    ASSERT_EQ(attempts.size(), 3u);
    EXPECT_EQ(attempts[0].Password, awkward);
    EXPECT_EQ(attempts[1].Password, longPassword);
    EXPECT_EQ(attempts[2].Password, std::string(59, 'x'));
}

TEST_F(DemoAccount, DecodesScrambledValuesOfEveryLength)
{
    for (std::size_t length = 0; length < 130; ++length) {
        std::string bytes;
        std::u16string text;
        for (std::size_t i = 0; i < length; ++i) {
            bytes += static_cast<char>('!' + i % 90);
            text += static_cast<char16_t>('!' + i % 90);
        }
        EXPECT_EQ(DemoDecodeScrambledValue(Scrambled(text)), bytes) << length;
    }
    EXPECT_EQ(DemoDecodeScrambledValue("abc"), std::nullopt);
    EXPECT_EQ(DemoDecodeScrambledValue("ab=c"), std::nullopt);
    EXPECT_EQ(DemoDecodeScrambledValue("\xe7\x94\xb5="), std::nullopt);
}

TEST_F(DemoAccount, KeepsStatisticsRecords)
{
    const std::string body = "AppName=" + Scrambled(u"Tallowfen") + "&TongjiType=" + Scrambled(u"1");
    EXPECT_EQ(FetchPost(Roots().Account, "/Tongji", body).Status, 200);
    EXPECT_EQ(FetchPost(Roots().Account, "/Tongji", "AppName=x").Status, 400);

    const auto records = Services().State().StatisticsRecords();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].AppName, "Tallowfen");
    EXPECT_EQ(records[0].TongjiType, "1");
    EXPECT_EQ(records[0].Body, body);
    EXPECT_EQ(records[1].Body, "AppName=x");

    // Read back through the control path, as an end-to-end script would.
    const auto list = nlohmann::json::parse(FetchGet(Roots().Site, "/_control/statistics").Body);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["appName"], "Tallowfen");
    EXPECT_EQ(list[0]["tongjiType"], "1");
    Login(LoginBody(u"demo", u"demo123"));
    Login("UserName=\xff");   // not UTF-8: the readback must still be valid JSON
    const auto logins = nlohmann::json::parse(FetchGet(Roots().Account, "/_control/logins").Body);
    ASSERT_EQ(logins.size(), 2u);
    EXPECT_EQ(logins[0]["userName"], "demo");
    EXPECT_EQ(logins[0]["accepted"], true);
    EXPECT_EQ(logins[1]["accepted"], false);

    EXPECT_EQ(FetchPost(Roots().Account, "/_control/clear", "", "application/json").Status, 200);
    EXPECT_TRUE(Services().State().StatisticsRecords().empty());
    EXPECT_TRUE(Services().State().LoginAttempts().empty());
}
