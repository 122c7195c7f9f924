#include "http/HttpRequest.h"
#include "platform/TextCodec.h"

#include <gtest/gtest.h>

namespace {
const std::string AcceptLine = "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n";

TEST(HttpRequest, Defaults) {
    const THttpCli client;
    EXPECT_EQ(client.Agent, u"Mozilla/4.0 (compatible; Tallowfen)");
    EXPECT_EQ(client.Accept, u"image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*");
    EXPECT_EQ(client.ContentTypePost, u"application/x-www-form-urlencoded");
    EXPECT_EQ(client.RequestVer, u"1.0");
    EXPECT_TRUE(client.FollowRelocation);
    EXPECT_EQ(client.LocationChangeMaxCount, 5);
    EXPECT_EQ(client.Timeout, 30u);
    EXPECT_EQ(client.MaxBodySize, 64 * 1024 * 1024);
    EXPECT_EQ(client.SendStream, nullptr);
    EXPECT_EQ(client.RcvdStream, nullptr);
    EXPECT_EQ(client.StatusCode(), 0);
    EXPECT_EQ(client.ContentLength(), -1);
}

TEST(HttpRequest, GetOnPort80CarriesTheHostAlone) {
    THttpCli settings;
    settings.Reference = u"http://site.example/";
    EXPECT_EQ(FormatHttpRequest(settings, "GET", SplitHttpUrl("http://site.example/s.php?w=abc&order=0&page=2"), -1),
              "GET /s.php?w=abc&order=0&page=2 HTTP/1.0\r\n" + AcceptLine +
                  "Referer: http://site.example/\r\n"
                  "User-Agent: Mozilla/4.0 (compatible; Tallowfen)\r\n"
                  "Host: site.example\r\n\r\n");
}

TEST(HttpRequest, EveryLineInItsPlace) {
    THttpCli settings;
    settings.Sender = u"me@site.example";
    settings.Reference = u"http://ref/";
    settings.Connection = u"keep-alive";
    settings.AcceptLanguage = u"zh-cn";
    settings.ContentTypePost = u"text/plain";
    settings.Agent = u"Agent/2";
    settings.NoCache = true;
    settings.ProxyConnection = u"close";
    settings.ModifiedSince = 784111777;   // Sun, 06 Nov 1994 08:49:37
    settings.Cookie = u"a=b";
    settings.ContentRangeBegin = u"100";
    settings.RequestVer = u"1.1";
    EXPECT_EQ(FormatHttpRequest(settings, "POST", SplitHttpUrl("http://h:8080/p"), 12),
              "POST /p HTTP/1.1\r\n"
              "From: me@site.example\r\n" +
                  AcceptLine +
                  "Referer: http://ref/\r\n"
                  "Connection: keep-alive\r\n"
                  "Accept-Language: zh-cn\r\n"
                  "Content-Type: text/plain\r\n"
                  "User-Agent: Agent/2\r\n"
                  "Host: h:8080\r\n"
                  "Pragma: no-cache\r\n"
                  "Proxy-Connection: close\r\n"
                  "Content-Length: 12\r\n"
                  "If-Modified-Since: Sun, 06 Nov 1994 08:49:37 GMT\r\n"
                  "Cookie: a=b\r\n"
                  "Range: bytes=100-\r\n\r\n");
}

TEST(HttpRequest, EmptyValuesLeaveTheirLinesOut) {
    THttpCli settings;
    settings.Accept.clear();
    settings.Agent.clear();
    settings.ContentTypePost.clear();
    EXPECT_EQ(FormatHttpRequest(settings, "POST", SplitHttpUrl("http://h/"), 0),
              "POST / HTTP/1.0\r\nHost: h\r\nContent-Length: 0\r\n\r\n");
}

TEST(HttpRequest, LineBreaksAreRefused) {
    const std::u16string values[] = {u"a\r\nX-Evil: 1", u"a\nb", std::u16string(u"a\0b", 3)};
    for (const std::u16string& value : values) {
        THttpCli settings;
        settings.Agent = value;
        EXPECT_THROW(FormatHttpRequest(settings, "GET", SplitHttpUrl("http://h/"), -1), EHttpException);
    }
    THttpCli settings;
    EXPECT_THROW(FormatHttpRequest(settings, "GET", SplitHttpUrl("http://h/a\rb"), -1), EHttpException);
}

TEST(HttpRequest, WireText) {
    EXPECT_EQ(ToWireText(u"plain"), "plain");
    EXPECT_EQ(FromWireText("plain"), u"plain");
    // Beyond ASCII the ANSI code page decides; the round trip of its own text holds.
    const std::string ansi = ToWireText(u"caf\u00e9");
    EXPECT_EQ(FromWireText(ansi), AnsiToUnicode(ansi));
}
}  // namespace
