/*
 * Unit tests of the search helpers that build site addresses and read site pages. They cover
 * query-value encoding, count and list URLs built from the endpoint roots, the result-table tag
 * comparison, size-text extraction, result-count parsing and ed2k link extraction. Each test feeds
 * literal inputs and compares exact outputs, so the tables also record the edge cases each helper
 * keeps.
 */
#include "settings/UnitGlobalVars.h"
#include "platform/TextCodec.h"
#include "search/UnitLocalFun.h"

#include <gtest/gtest.h>

#include <clocale>

// The table sets the rules. A space becomes '+'. Letters, digits and !$'()*-.@_ stay as they are.
// Every other byte becomes a lowercase %xx, including '~' and bytes from 0x7f up. An embedded zero
// byte ends the encoding, so the five bytes "ab\0cd" yield just "ab".
TEST(EncodeQueryValue, KeepsEncodesAndStops) {
    const struct {
        std::string source;
        std::string expected;
    } cases[] = {
        {"abc def", "abc+def"},
        {"\xe7\x94\xb5\xe5\xbd\xb1", "%e7%94%b5%e5%bd%b1"},
        {"a~b", "a%7eb"},
        {"!$'()*-.@_", "!$'()*-.@_"},
        {"AZaz09", "AZaz09"},
        {"/:=&+%", "%2f%3a%3d%26%2b%25"},
        {std::string("ab\0cd", 5), "ab"},
        {"", ""},
        {"\x7f\x80\xff", "%7f%80%ff"},
    };
    for (const auto& c : cases) EXPECT_EQ(EncodeQueryValue(c.source), c.expected) << c.source;
}

// Four roots are set, but only the first appears in these addresses. The count URL ends at
// order=0, and a list URL appends &page=N. The defaults are restored at the end so later tests see
// the usual roots.
TEST(SiteAddresses, CountAndListPages) {
    SetEndpointRoots({u"http://site.test", u"http://a.test", u"http://u.test", u"http://f.test"});
    EXPECT_EQ(CountPageUrl(""), u"http://site.test/s.php?w=&order=0");
    EXPECT_EQ(CountPageUrl("abc def"), u"http://site.test/s.php?w=abc+def&order=0");
    EXPECT_EQ(ListPageUrl("x", 12), u"http://site.test/s.php?w=x&order=0&page=12");
    EXPECT_EQ(ListPageReferer(), u"http://site.test/");
    EXPECT_EQ(RedirectMarker(), u"<script>location.href='http://site.test'</script>");
    SetEndpointRoots(DefaultEndpointRoots());
}

// The keyword first passes through the ANSI code page. Under a UTF-8 C locale those bytes are
// UTF-8, and each byte is percent-encoded, so two characters give six %xx groups. The locale goes
// back to "C" afterwards.
TEST(SiteAddresses, KeywordPassesThroughTheAnsiCodePageAsUtf8) {
    ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
    EXPECT_EQ(EncodedKeyword(UnicodeToAnsi(u"电影")), u"%e7%94%b5%e5%bd%b1");
    std::setlocale(LC_ALL, "C");
}

// Only ASCII case is folded: an uppercase TABLE still matches. A doubled space does not match, and
// neither does the bare prefix "table", so the whole source text must match.
TEST(ResultTable, SourceComparedIgnoringAsciiCaseOnly) {
    EXPECT_TRUE(IsResultTableSource(ResultTableSource));
    EXPECT_TRUE(IsResultTableSource(
        u"TABLE style=\"WIDTH:700px;word-break:break-all;word-wrap:break-word\" border=\"0\" "
        u"cellpadding=\"0\" cellspacing=\"0\""));
    EXPECT_FALSE(IsResultTableSource(
        u"table  style=\"width:700px;word-break:break-all;word-wrap:break-word\" border=\"0\" "
        u"cellpadding=\"0\" cellspacing=\"0\""));
    EXPECT_FALSE(IsResultTableSource(u"table"));
}

// The position is 1-based: "abc" at 3 gives "c", and at 4 gives "". The search runs from the
// position up to the first </table> after it, matched in any case. When the marker text, a number,
// white space and a unit are found there, the match stops at the next white space. Otherwise the
// raw text from the position through that bound is returned. For example, in the sixth case the
// marker, "1 KB" and "</table>" fill characters 1 to 17, so position 18 is the '<' of "<td>" and
// the fallback returns the rest.
TEST(ExtractSizeText, MatchesOrFallsBackToTheRawText) {
    const struct {
        std::u16string html;
        std::int32_t pos;
        std::u16string expected;
    } cases[] = {
        {u"<td>文件大小：1,234.5 MB</td></table>", 1, u"文件大小：1,234.5 MB"},
        {u"<td>文件大小：700 MB</td></table>", 1, u"文件大小：700 MB"},
        {u"<td>文件大小：700.25\tGB,x y</td>", 1, u"文件大小：700.25\tGB,x"},
        {u"<td>文件大小：700MB</td></TABLE><p>after", 1, u"<td>文件大小：700MB</td></TABLE>"},
        {u"<td>no size</td>", 1, u"<td>no size</td>"},
        // the search starts at the position, and the bound is the first one after it
        {u"文件大小：1 KB</table><td>x</td></table>", 18, u"<td>x</td></table>"},
        // the match may lie in a later cell before the bound
        {u"<td>a</td><td>文件大小：3 KB</td></table>", 1, u"文件大小：3 KB"},
        // nothing past the bound counts
        {u"<td>a</td></table>文件大小：3 KB", 1, u"<td>a</td></table>"},
        // a line break is white space between number and unit
        {u"文件大小：12\nMB", 1, u"文件大小：12\nMB"},
        {u"abc", 4, u""},
        {u"abc", 3, u"c"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExtractSizeText(c.pos, c.html), c.expected) << Utf16ToUtf8(c.html);
}

// The digits after the count cell are joined and the commas skipped, so "1,234" reads as 1234.
// 2147483647 still fits in 32 bits, while 2147483648 throws. So do a cell with no digits and a
// page with no count cell.
TEST(ReadResultCount, DigitsOfTheCountCellJoined) {
    const std::u16string cell = u"<td align=\"right\" nowrap style=\"padding-right:10px\">";
    EXPECT_EQ(ReadResultCount(cell + u"找到1234个资源，用时0.01秒</td>"), 1234);
    EXPECT_EQ(ReadResultCount(cell + u"找到1,234个资源，用时0.01秒</td>"), 1234);
    EXPECT_EQ(ReadResultCount(cell + u"找到2147483647个资源，"), 2147483647);
    EXPECT_EQ(ReadResultCount(cell + u"找到0个资源，"), 0);
    EXPECT_THROW(ReadResultCount(cell + u"找到个资源，用时0秒"), std::exception);
    EXPECT_THROW(ReadResultCount(cell + u"找到2147483648个资源，"), std::exception);
    EXPECT_THROW(ReadResultCount(u"<p>no count cell</p>"), std::exception);
}

TEST(ExtractEd2kLink, AnchorOrPrefixAlone) {
    EXPECT_EQ(ExtractEd2kLink(u"<p><a href=\"ed2k://|file|a.avi|700|H|/\">a</a>"),
              u"ed2k://|file|a.avi|700|H|/");
    EXPECT_EQ(ExtractEd2kLink(u"<p>nothing here</p>"), u"ed2k://|");
    EXPECT_EQ(ExtractEd2kLink(u"<a href=\"ed2k://|file|b.mp3|1|H|/"), u"ed2k://|file|b.mp3|1|H|/");
}
