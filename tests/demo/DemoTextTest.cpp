/*
 * Unit tests of the text helpers that the demo services use to take requests apart and to build
 * pages. They cover query decoding and encoding, parameter lookup, raw form fields, HTML escaping,
 * thousands formatting and ASCII lowercasing. The tests call the helpers directly, with no
 * services running.
 */
#include "DemoText.h"

#include <gtest/gtest.h>

TEST(DemoText, DecodesQueryValues)
{
    const struct {
        const char* Encoded;
        const char* Decoded;
    } cases[] = {
        {"abc+def", "abc def"},
        {"%e7%94%b5%e5%bd%b1", "电影"},
        {"%E7%94%B5%E5%BD%B1", "电影"},
        {"a%7eb", "a~b"},
        {"%2b%26%3d", "+&="},
        {"100%", "100%"},          // a lone "%" stays
        {"%zz%4", "%zz%4"},        // so does one without two hexadecimal digits
        {"", ""},
    };
    // Malformed escapes pass through unchanged rather than failing the decode.
    for (const auto& c : cases) EXPECT_EQ(DemoDecodeQueryValue(c.Encoded), c.Decoded) << c.Encoded;
}

TEST(DemoText, EncodingRoundTripsThroughDecoding)
{
    for (const std::string text : {"abc def", "电影 2012", "a~b/c:d=e&f+g%h", "!$'()*-.@_"})
        EXPECT_EQ(DemoDecodeQueryValue(DemoEncodeQueryValue(text)), text);
    // Encoding writes lowercase hex, turns a space into + and escapes ~, and decoding turns all of
    // these back.
    EXPECT_EQ(DemoEncodeQueryValue("电影 a~"), "%e7%94%b5%e5%bd%b1+a%7e");
}

TEST(DemoText, FindsQueryParameters)
{
    const std::string target = "/s.php?w=%e7%94%b5+x&order=0&page=12&empty=&flag";
    EXPECT_EQ(DemoQueryValue(target, "w"), "电 x");
    EXPECT_EQ(DemoQueryValue(target, "page"), "12");
    EXPECT_EQ(DemoQueryValue(target, "empty"), "");
    // A name without = is present with an empty value, unlike a missing name, which gives nullopt.
    EXPECT_EQ(DemoQueryValue(target, "flag"), "");
    EXPECT_EQ(DemoQueryValue(target, "missing"), std::nullopt);
    EXPECT_EQ(DemoQueryValue("/s.php", "w"), std::nullopt);
    // With a repeated name, the first value wins.
    EXPECT_EQ(DemoQueryValue("/s.php?w=a&w=b", "w"), "a");
}

TEST(DemoText, KeepsFormValuesExactlyAsSent)
{
    // Scrambled values carry "+", "/", "=" and line breaks; none of them may change.
    const std::string body = "UserName=ab+/c==&Password=\r\nx=y&Empty=&Bare";
    // Splits only at & and at the first = of each field, and decodes nothing.
    const auto fields = DemoRawFormFields(body);
    ASSERT_EQ(fields.size(), 4u);
    EXPECT_EQ(fields[0], (std::pair<std::string, std::string>{"UserName", "ab+/c=="}));
    EXPECT_EQ(fields[1], (std::pair<std::string, std::string>{"Password", "\r\nx=y"}));
    EXPECT_EQ(DemoRawFormValue(body, "Empty"), "");
    EXPECT_EQ(DemoRawFormValue(body, "Bare"), "");
    EXPECT_EQ(DemoRawFormValue(body, "Missing"), std::nullopt);
}

TEST(DemoText, EscapesMarkupAndFormatsNumbers)
{
    EXPECT_EQ(DemoHtmlEscape(R"(<a href="x">&'</a>)"), "&lt;a href=&quot;x&quot;&gt;&amp;&#39;&lt;/a&gt;");
    const struct {
        long long Value;
        const char* Text;
    } numbers[] = {{0, "0"}, {999, "999"}, {1000, "1,000"}, {1234567, "1,234,567"}, {-1234, "-1,234"}};
    for (const auto& n : numbers) EXPECT_EQ(DemoFormatThousands(n.Value), n.Text);
    // Only ASCII letters change; the UTF-8 bytes of other characters are left alone.
    EXPECT_EQ(DemoAsciiLower("AbC电影XYZ"), "abc电影xyz");
}
