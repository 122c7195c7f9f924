/*
 * Checks two kinds of conversion: between UTF-16 and the narrow charset of the current C locale,
 * and between UTF-8 and UTF-16. It covers how unencodable or invalid input becomes '?' or U+FFFD,
 * and the ASCII-only case-insensitive comparison. The UTF-8 tests build long, shifted or shuffled
 * inputs and expect each to decode exactly as its parts decode one by one. That way the decoder's
 * ASCII shortcut and its block boundaries cannot change the result.
 */
#include "platform/TextCodec.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace {

// Each test picks its locale; the ANSI code page follows it.
class LocaleTest : public testing::Test {
protected:
    // Putting "C" back keeps a UTF-8 locale chosen by one test from changing the charset that
    // later tests see.
    void TearDown() override { std::setlocale(LC_ALL, "C"); }
    // setlocale returns null when the locale is not installed; callers turn false into an
    // assertion failure or a skip.
    static bool Use(const char* locale) { return std::setlocale(LC_ALL, locale) != nullptr; }
};

TEST_F(LocaleTest, CLocaleIsAsciiWithQuestionMarksAndReplacementCharacters)
{
    ASSERT_TRUE(Use("C"));
    EXPECT_EQ(AnsiCharsetName(), "ANSI_X3.4-1968");
    EXPECT_EQ(UnicodeToAnsi(u"电"), "?");
    EXPECT_EQ(UnicodeToAnsi(u"a电b😀c"), "a?b?c");   // a surrogate pair is one character
    // An unpaired high surrogate becomes a single '?', whether a normal character follows it or it
    // ends the text (next line).
    EXPECT_EQ(UnicodeToAnsi(std::u16string(u"x") + char16_t(0xD800) + u"y"), "x?y");
    EXPECT_EQ(UnicodeToAnsi(std::u16string(u"x") + char16_t(0xD800)), "x?");
    EXPECT_EQ(UnicodeToAnsi(u""), "");
    EXPECT_EQ(AnsiToUnicode("plain"), u"plain");
    // Under ASCII each of the three high bytes is replaced on its own, giving three U+FFFD.
    EXPECT_EQ(AnsiToUnicode("a\xE7\x94\xB5z"), u"a\uFFFD\uFFFD\uFFFDz");
    const std::string longText(5000, 'k');   // more than one buffer of output
    EXPECT_EQ(UnicodeToAnsi(std::u16string(5000, u'k')), longText);
    EXPECT_EQ(AnsiToUnicode(longText), std::u16string(5000, u'k'));
}

TEST_F(LocaleTest, Utf8LocaleRoundTrips)
{
    if (!Use("C.UTF-8"))
        GTEST_SKIP() << "no C.UTF-8 locale";
    EXPECT_EQ(AnsiCharsetName(), "UTF-8");
    EXPECT_EQ(UnicodeToAnsi(u"电影 😀"), "\xE7\x94\xB5\xE5\xBD\xB1 \xF0\x9F\x98\x80");
    EXPECT_EQ(AnsiToUnicode("\xE7\x94\xB5\xE5\xBD\xB1"), u"电影");
    // A lone low surrogate has no encoding even in UTF-8, so it also becomes '?'.
    EXPECT_EQ(UnicodeToAnsi(std::u16string(u"x") + char16_t(0xDC00)), "x?");
}

TEST(Utf8Test, DecodesValidText)
{
    EXPECT_EQ(Utf8ToUtf16(""), u"");
    EXPECT_EQ(Utf8ToUtf16("abc"), u"abc");
    EXPECT_EQ(Utf8ToUtf16("\xC2\x80\xDF\xBF"), u"\u0080\u07FF");
    EXPECT_EQ(Utf8ToUtf16("\xE0\xA0\x80\xEF\xBF\xBF"), u"\u0800\uFFFF");
    // Each pair holds the lowest and highest code point encoded with two, three and four bytes
    // respectively.
    EXPECT_EQ(Utf8ToUtf16("\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"), u"\U00010000\U0010FFFF");
}

// Long ASCII runs take a quicker path: whatever stands around them, at every
// alignment, must decode as the pieces do on their own.
TEST(Utf8Test, AsciiRunsAtEveryAlignment)
{
    const std::string pieces[] = {"电", "\xFF", "\xE7\x94", "\xF0\x9F\x98\x80", "\xC3\xA9"};
    // lead walks from 0 to 17, moving the piece across every byte offset. The tail length 9 + lead
    // % 5 (9 to 13) also shifts the second copy: for lead 3 the tail is 12 bytes.
    for (std::size_t lead = 0; lead <= 17; ++lead) {
        for (const std::string& piece : pieces) {
            const std::string ascii(lead, 'a');
            const std::string tail(9 + lead % 5, 'z');
            std::string bytes = ascii + piece + tail + piece + ascii;
            // Decoding the parts separately is a valid reference because ASCII bytes always decode
            // alone, so no sequence can join across a part boundary.
            const std::u16string expected = Utf8ToUtf16(ascii) + Utf8ToUtf16(piece) +
                                            Utf8ToUtf16(tail) + Utf8ToUtf16(piece) +
                                            Utf8ToUtf16(ascii);
            EXPECT_EQ(Utf8ToUtf16(bytes), expected) << lead;
        }
    }
    EXPECT_EQ(Utf8ToUtf16(std::string(1000, 'q')), std::u16string(1000, u'q'));
}

// Long texts are decoded in blocks: sequences, valid or not, that straddle a block's
// end must decode as they do on their own.
TEST(Utf8Test, LongMixedTextAcrossBlocks)
{
    const std::string pieces[] = {"a", "电", "\xF0\x9F\x98\x80", "\xFF", "\xE7\x94",
                                  "\xC3\xA9", "abcdefghijklmnopq", "<td>文件大小：700 MB</td>"};
    std::string bytes;
    std::u16string expected;
    unsigned seed = 7;
    while (bytes.size() < 40000) {
        // A fixed seed makes the piece order the same on every run. Bits from 16 up are used
        // because the low bits of this linear congruential generator repeat with short periods.
        seed = seed * 1103515245u + 12345u;
        const std::string& piece = pieces[(seed >> 16) % std::size(pieces)];
        bytes += piece;
        expected += Utf8ToUtf16(piece);
    }
    EXPECT_EQ(Utf8ToUtf16(bytes), expected);
}

// Follows Unicode's practice of one U+FFFD per maximal invalid subpart. A truncated but
// well-started sequence costs one replacement. A byte that can never begin or continue that
// sequence, such as C0 or the bytes after an overlong lead, costs one each.
TEST(Utf8Test, OneReplacementPerMaximalInvalidSubpart)
{
    const struct {
        const char* Name;
        std::string Bytes;
        std::u16string Expected;
    } cases[] = {
        {"lone continuation bytes", "\x80\xBF", u"\uFFFD\uFFFD"},
        {"overlong two bytes", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"overlong three bytes", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
        {"overlong four bytes", "\xF0\x80\x80\xAF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"F5 and FF", "\xF5\xFF", u"\uFFFD\uFFFD"},
        {"truncated three-byte sequence", "\xE6\x90", u"\uFFFD"},
        {"truncated four-byte sequence then ASCII", "\xF0\x9F\x98" "a", u"\uFFFDa"},
        {"broken by a lead byte", "\xE6\xE6\x90\x9C", u"\uFFFD\u641C"},
        {"Unicode's example", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
         u"a\uFFFD\uFFFD\uFFFDb\uFFFDc\uFFFD\uFFFDd"},
    };
    for (const auto& c : cases) {
        // Names the failing case in the output, since all cases share one EXPECT.
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Utf8ToUtf16(c.Bytes), c.Expected);
    }
}

TEST(Utf8Test, EncodesAndReplacesLoneSurrogates)
{
    EXPECT_EQ(Utf16ToUtf8(u"a\u00E9\u641C\U0001F600"), "a\xC3\xA9\xE6\x90\x9C\xF0\x9F\x98\x80");
    const std::u16string lone{u'a', char16_t(0xD83D), u'b', char16_t(0xDE00)};
    // Each unpaired surrogate becomes EF BF BD, the UTF-8 form of U+FFFD.
    EXPECT_EQ(Utf16ToUtf8(lone), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
    std::u16string all;
    // A step of 0x101 samples about four thousand code points across every plane and skips the
    // surrogate range. For example, c = 0x1F600 gives 0xF600 after subtracting 0x10000, which
    // splits into the units 0xD83D and 0xDE00.
    for (char32_t c = 0; c < 0x110000; c += 0x101) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        if (c >= 0x10000) {
            all += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            all += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            all += static_cast<char16_t>(c);
        }
    }
    EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(all)), all);
}

TEST(SameTextAsciiTest, FoldsOnlyAsciiLetters)
{
    EXPECT_TRUE(SameTextAscii(u"Client.NUP", u"client.nup"));
    // Letters outside ASCII are compared unchanged, so their case counts.
    EXPECT_FALSE(SameTextAscii(u"Ä", u"ä"));
    EXPECT_FALSE(SameTextAscii(u"abc", u"abcd"));
    // The narrow string_view overload follows the same rule.
    EXPECT_TRUE(SameTextAscii(std::string_view("KERNEL32.dll"), std::string_view("kernel32.DLL")));
    EXPECT_FALSE(SameTextAscii(std::string_view("@"), std::string_view("`")));   // no folding outside letters
}

} // namespace
