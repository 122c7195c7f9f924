// Parsers on several threads at once, each making and ending parsers per page as the
// workers do: they share nothing, not even the blocks the arenas keep for reuse.
#include "HtmlTestUtil.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

TEST(ParserThreads, ParsersOnSeveralThreadsAgree) {
    std::u16string page = u"<html><title>T</title><table>";
    for (int row = 0; row < 200; ++row)
        page += u"<tr><td><a href=\"/d/" + std::u16string(1, u'0' + row % 10) + u"\">x</a></td><td>1 MB</td></tr>";
    page += u"</table>";
    std::u16string expected;
    {
        TclHtmlParser parser;
        parser.Parse(page);
        expected = Picture(parser);
    }
    std::vector<std::u16string> results(3);
    std::vector<std::thread> threads;
    for (std::u16string& result : results) {
        threads.emplace_back([&page, &result] {
            for (int round = 0; round < 20; ++round) {
                TclHtmlParser parser;
                parser.Parse(page);
                result = Picture(parser);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (const std::u16string& result : results)
        EXPECT_EQ(result, expected);
}

}  // namespace
