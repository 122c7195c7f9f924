// What the result list reads from its tiles to filter and order them: the size of a
// size text, the title filter's words, and the three orders.
#include "search/ResultOrder.h"
#include "search/SizeText.h"
#include "search/TitleFilter.h"

#include "platform/TextCodec.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr double KB = 1024.0;
constexpr double MB = KB * 1024.0;
constexpr double GB = MB * 1024.0;
constexpr double TB = GB * 1024.0;

struct TSizeCase {
    const char16_t* Text;
    std::optional<double> Bytes;
};

// Cases show their texts in the test names' parameter line.
void PrintTo(const TSizeCase& c, std::ostream* os) { *os << '"' << Utf16ToUtf8(c.Text) << '"'; }

class SizeTextTest : public ::testing::TestWithParam<TSizeCase> {};

TEST_P(SizeTextTest, ReadsTheSizeOrNothing) {
    const TSizeCase& c = GetParam();
    const std::optional<double> bytes = ReadSizeBytes(c.Text);
    ASSERT_EQ(bytes.has_value(), c.Bytes.has_value());
    if (bytes) {
        EXPECT_NEAR(*bytes, *c.Bytes, 1e-6 * *c.Bytes + 1e-9);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Forms, SizeTextTest,
    ::testing::Values(
        TSizeCase{u"1,234.56 MB", 1234.56 * MB},
        TSizeCase{u"1.2 GB", 1.2 * GB},
        TSizeCase{u"700MB", 700 * MB},
        TSizeCase{u"约 334 MB", 334 * MB},
        TSizeCase{u"文件大小：1,234.5 MB", 1234.5 * MB},
        TSizeCase{u"文件大小：700 MB", 700 * MB},
        TSizeCase{u"12,345,678 B", 12345678.0},
        TSizeCase{u"512 KB", 512 * KB},
        TSizeCase{u"2 TB", 2 * TB},
        TSizeCase{u"3.5 gb", 3.5 * GB},
        TSizeCase{u"1,024 Mb", 1024 * MB},
        TSizeCase{u"4.7\u3000GB", 4.7 * GB},
        TSizeCase{u"0 KB", 0.0},
        // The raw cell text of a page whose size did not match the pattern: the
        // number after the label, not the year in the title before it.
        TSizeCase{u"2012 GB合集</a><br />文件大小：700MB</span></td></tr></table>", 700 * MB}),
    [](const ::testing::TestParamInfo<TSizeCase>& info) { return "Case" + std::to_string(info.index); });

INSTANTIATE_TEST_SUITE_P(
    Unreadable, SizeTextTest,
    ::testing::Values(
        TSizeCase{u"", std::nullopt},
        TSizeCase{u"未知", std::nullopt},
        TSizeCase{u"文件大小：未知", std::nullopt},
        TSizeCase{u"700", std::nullopt},                 // no unit
        TSizeCase{u"700 MiB", std::nullopt},             // not one of the units
        TSizeCase{u"700 MBytes", std::nullopt},
        TSizeCase{u"700 兆", std::nullopt},
        TSizeCase{u"MB", std::nullopt},
        TSizeCase{u"1.2.3 GB", std::nullopt},
        TSizeCase{u"文件大小：- MB", std::nullopt}),
    [](const ::testing::TestParamInfo<TSizeCase>& info) { return "Case" + std::to_string(info.index); });

struct TFilterCase {
    const char16_t* Typed;
    const char16_t* Title;
    bool Passes;
};

void PrintTo(const TFilterCase& c, std::ostream* os) {
    *os << '"' << Utf16ToUtf8(c.Typed) << "\" in \"" << Utf16ToUtf8(c.Title) << '"';
}

class TitleFilterTest : public ::testing::TestWithParam<TFilterCase> {};

TEST_P(TitleFilterTest, KeepsTitlesHoldingEveryWord) {
    const TFilterCase& c = GetParam();
    EXPECT_EQ(TTitleFilter(c.Typed).Matches(c.Title), c.Passes);
}

INSTANTIATE_TEST_SUITE_P(
    Words, TitleFilterTest,
    ::testing::Values(
        TFilterCase{u"", u"anything", true},
        TFilterCase{u"   \u3000 ", u"anything", true},
        TFilterCase{u"mkv", u"Film.2012.720p.MKV", true},
        TFilterCase{u"MKV", u"film.mkv", true},
        TFilterCase{u"720P film", u"Film.2012.720p.MKV", true},
        TFilterCase{u"film  1080p", u"Film.2012.720p.MKV", false},
        TFilterCase{u"权力的游戏 第1季", u"权力的游戏.第1季.全10集.mkv", true},
        TFilterCase{u"权力的游戏\u3000第2季", u"权力的游戏.第1季.全10集.mkv", false},
        TFilterCase{u"電影", u"电影合集", false},              // other characters only as typed
        TFilterCase{u"ｍｋｖ", u"film.mkv", false},             // full-width letters are not folded
        TFilterCase{u"Ä", u"ä.mp3", false},                    // nor are letters beyond ASCII
        TFilterCase{u"a.b", u"A.B.C", true},
        TFilterCase{u"abc", u"ab", false}),
    [](const ::testing::TestParamInfo<TFilterCase>& info) { return "Case" + std::to_string(info.index); });

TEST(TitleFilter, IsEmptyOnlyWithoutWords) {
    EXPECT_TRUE(TTitleFilter().IsEmpty());
    EXPECT_TRUE(TTitleFilter(u" \t\u3000").IsEmpty());
    EXPECT_FALSE(TTitleFilter(u" x ").IsEmpty());
}

std::vector<std::size_t> Order(const std::vector<TResultOrderKey>& keys, TResultOrder order) {
    return OrderResults(keys, order, [&keys](std::size_t a, std::size_t b) { return keys[a].Title < keys[b].Title; });
}

TEST(ResultOrder, SiteOrderKeepsTheList) {
    const std::vector<TResultOrderKey> keys = {{u"c", u"1 MB"}, {u"a", u"9 GB"}, {u"b", u"x"}};
    EXPECT_EQ(Order(keys, TResultOrder::SiteOrder), (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_TRUE(Order({}, TResultOrder::LargestFirst).empty());
}

TEST(ResultOrder, LargestFirstKeepsTiesInSiteOrderAndPutsUnreadableSizesLast) {
    const std::vector<TResultOrderKey> keys = {
        {u"t0", u"未知"},        {u"t1", u"700 MB"},  {u"t2", u"1.2 GB"}, {u"t3", u"700MB"},
        {u"t4", u"717,004.8 KB"}, {u"t5", u""},        {u"t6", u"2 TB"},   {u"t7", u"约 700 MB"},
        {u"t8", u"12 B"}};
    // 700 MB three times (t1, t3, t7) and 717,004.8 KB (= 700.2 MB) just above them.
    EXPECT_EQ(Order(keys, TResultOrder::LargestFirst), (std::vector<std::size_t>{6, 2, 4, 1, 3, 7, 8, 0, 5}));
}

TEST(ResultOrder, ByNameUsesTheGivenCollationAndKeepsEqualTitlesInSiteOrder) {
    const std::vector<TResultOrderKey> keys = {{u"b", u"1 MB"}, {u"a", u"2 MB"}, {u"b", u"3 MB"}, {u"a", u"4 MB"}};
    EXPECT_EQ(Order(keys, TResultOrder::ByName), (std::vector<std::size_t>{1, 3, 0, 2}));
    // A collation that reverses: the order follows it, not code points.
    const auto reversed = OrderResults(keys, TResultOrder::ByName,
                                       [&keys](std::size_t a, std::size_t b) { return keys[a].Title > keys[b].Title; });
    EXPECT_EQ(reversed, (std::vector<std::size_t>{0, 2, 1, 3}));
}

}  // namespace
