#include "http/HttpResponseParser.h"

#include <gtest/gtest.h>

#include <string>

namespace {
struct TParsed {
    THttpResponseInfo Info;
    std::string Body;
    std::size_t Used = 0;
};

// Feeds `bytes` in pieces of `piece` bytes (0: all at once), then the close if the
// response still wants more.
TParsed Parse(const std::string& bytes, std::size_t piece = 0, bool request11 = false,
              std::int64_t maxBody = 1 << 20) {
    TParsed parsed;
    THttpResponseParser parser(request11, maxBody,
                               [&](const char* data, std::size_t count) { parsed.Body.append(data, count); });
    const std::size_t step = piece == 0 ? bytes.size() : piece;
    for (std::size_t at = 0; at < bytes.size() && !parser.Done(); at += step)
        parsed.Used += parser.Feed(bytes.data() + at, std::min(step, bytes.size() - at));
    if (!parser.Done())
        parser.FeedEof();
    parsed.Info = parser.Info();
    return parsed;
}

TEST(HttpResponseParser, StatusLine) {
    struct TCase {
        const char* Line;
        const char* Version;
        std::int32_t Code;
        const char* Reason;
    };
    const TCase cases[] = {
        {"HTTP/1.0 200 OK", "1.0", 200, "OK"},
        {"HTTP/1.1 404 Not Found", "1.1", 404, "Not Found"},
        {"HTTP/1.0 200", "1.0", 200, ""},
        {"HTTP/1.0 302 ", "1.0", 302, ""},
        {"HTTP/1.0   503  Busy now", "1.0", 503, " Busy now"},   // the code starts at the first digit from the tenth character
        {"HTTP/1.1 2x0 Odd", "1.1", 2, "Odd"},
        {"ICY 200 OK", "", 0, ""},
        // A server's control characters never reach the reason phrase, which ends up in log lines.
        {"HTTP/1.0 404 Not\rFORGED-LINE", "1.0", 404, "NotFORGED-LINE"},
        {"HTTP/1.0 500 a\x01\x1b[31mb\x7f\tc", "1.0", 500, "a[31mbc"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Line);
        const TParsed parsed = Parse(std::string(c.Line) + "\r\nContent-Length: 0\r\n\r\n");
        EXPECT_EQ(parsed.Info.Version, c.Version);
        EXPECT_EQ(parsed.Info.StatusCode, c.Code);
        EXPECT_EQ(parsed.Info.ReasonPhrase, c.Reason);
    }
}

TEST(HttpResponseParser, RecognisedHeaders) {
    const TParsed parsed = Parse("HTTP/1.0 200 OK\n"
                                 "CONTENT-TYPE:   Text/Plain; Charset=GBK\n"
                                 "Content-Length:  4 \n"
                                 "Location: /x \n"
                                 "No colon here\n"
                                 "\nbodyextra");
    EXPECT_EQ(parsed.Info.ContentType, "text/plain; charset=gbk");
    EXPECT_EQ(parsed.Info.ContentLength, 4);
    EXPECT_TRUE(parsed.Info.HasLocation);
    EXPECT_EQ(parsed.Info.Location, "/x");
    EXPECT_EQ(parsed.Body, "body");
    EXPECT_EQ(parsed.Info.HeaderLines,
              (std::vector<std::string>{"CONTENT-TYPE:   Text/Plain; Charset=GBK", "Content-Length:  4 ",
                                        "Location: /x ", "No colon here"}));
    // The bytes after the response are not taken.
    EXPECT_EQ(parsed.Used, std::string("HTTP/1.0 200 OK\nCONTENT-TYPE:   Text/Plain; Charset=GBK\nContent-Length:  4 \n"
                                       "Location: /x \nNo colon here\n\nbody").size());
}

TEST(HttpResponseParser, ConnectionStaysOpen) {
    struct TCase {
        bool Request11;
        const char* Response;
        bool KeepAlive;
    };
    const TCase cases[] = {
        {false, "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", false},
        {false, "HTTP/1.0 200 OK\r\nConnection: keep-alive\r\nContent-Length: 0\r\n\r\n", true},
        {false, "HTTP/1.0 200 OK\r\nProxy-Connection: Keep-Alive\r\nContent-Length: 0\r\n\r\n", true},
        {true, "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", true},
        {true, "HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n", false},
        {true, "HTTP/1.1 200 OK\r\nConnection:  CLOSE \r\nContent-Length: 0\r\n\r\n", false},
        // A body that ends with the connection cannot leave it open.
        {true, "HTTP/1.1 200 OK\r\nConnection: keep-alive\r\n\r\nbody", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Response);
        EXPECT_EQ(Parse(c.Response, 0, c.Request11).Info.KeepAlive, c.KeepAlive);
    }
}

// However the bytes are cut into pieces, the response reads the same.
TEST(HttpResponseParser, PiecesDoNotMatter) {
    const std::string responses[] = {
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;a=b\r\nhello\r\nB\r\n 0123456789\r\n0\r\nT: 1\r\n\r\n",
        "HTTP/1.0 200 OK\r\nContent-Length: 11\r\n\r\nhello world",
        "HTTP/1.0 200 OK\r\n\r\nuntil the end",
        "<html><body>no status line</body></html>\n",
        "<!DOCTYPE html>\r\n<p>x</p>",
        "<html>",
    };
    for (const std::string& response : responses) {
        SCOPED_TRACE(response);
        const TParsed whole = Parse(response);
        for (std::size_t piece : {1, 2, 3, 7}) {
            const TParsed cut = Parse(response, piece);
            EXPECT_EQ(cut.Body, whole.Body);
            EXPECT_EQ(cut.Info.StatusCode, whole.Info.StatusCode);
            EXPECT_EQ(cut.Info.HeaderLines, whole.Info.HeaderLines);
        }
        EXPECT_EQ(whole.Info.StatusCode, 200);
    }
    EXPECT_EQ(Parse(responses[0]).Body, "hello 0123456789");
    EXPECT_EQ(Parse(responses[3]).Body, responses[3]);
    EXPECT_EQ(Parse(responses[3]).Info.ContentType, "text/html");
}

TEST(HttpResponseParser, Failures) {
    struct TCase {
        std::string Response;
        std::uint16_t Code;
    };
    const TCase cases[] = {
        {"", httperrNoStatusCode},
        {"HTTP/1.0 200 OK", httperrNoStatusCode},
        {"HTTP/1.1 100 Continue\r\n\r\n", httperrTruncated},
        {"HTTP/1.0 200 OK\r\n", httperrTruncated},
        {"HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\nab", httperrTruncated},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc", httperrTruncated},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n\r\n", httperrBadChunk},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n-1\r\n", httperrBadChunk},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n8000000000000000\r\n", httperrBadChunk},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n7fffffffffffffff\r\n", httperrBodyTooLarge},
        {"HTTP/1.0 200 OK\r\nContent-Length: 9223372036854775807\r\n\r\n", httperrBodyTooLarge},
        {std::string(THttpResponseParser::MaxLineLength + 1, 'H'), httperrLineTooLong},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Response.substr(0, 80));
        try {
            Parse(c.Response, 0, true);
            ADD_FAILURE() << "no EHttpException";
        } catch (const EHttpException& e) {
            EXPECT_EQ(e.ErrorCode, c.Code) << e.what();
        }
    }
    // A chunked trailer cut short still leaves a complete body.
    EXPECT_EQ(Parse("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n", 0, true).Body, "abc");
    // A Content-Length that overflows counts as none: the body runs until the close.
    EXPECT_EQ(Parse("HTTP/1.0 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\nxy").Body, "xy");
}

// An endless run of "100 Continue" answers counts against the header limit.
TEST(HttpResponseParser, EndlessContinuesAreCut) {
    std::string continues;
    for (int i = 0; i < 2 * THttpResponseParser::MaxHeaderLines; ++i)
        continues += "HTTP/1.1 100 Continue\r\n\r\n";
    try {
        Parse(continues, 0, true);
        FAIL() << "no EHttpException";
    } catch (const EHttpException& e) {
        EXPECT_EQ(e.ErrorCode, httperrTooManyHeaders);
    }
}
}  // namespace
