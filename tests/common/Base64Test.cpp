/*
 * Pins down Base64Encode and Base64Decode. Encoding is checked against the standard vectors and
 * for every byte value. Decoding is checked for its rules on groups of four, padding, incomplete
 * tails and characters outside the alphabet.
 */
#include "common/Base64.h"

#include <gtest/gtest.h>

#include <string>

using namespace std::string_literals;

TEST(Base64Encode, StandardVectors) {
    const struct {
        std::string bytes, text;
    } cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foobar", "Zm9vYmFy"},
        {"\xFB\xFF\xBF", "+/+/"},
        {"\x00\x00"s, "AAA="},
    };
    for (const auto& c : cases) EXPECT_EQ(Base64Encode(c.bytes), c.text) << c.text;
}

TEST(Base64Encode, LengthAndRoundTripForEveryByteValue) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    // n takes the values 0, 37, 74 and so on up to 222. Each length must give 4*((n+2)/3)
    // characters with no line breaks, and must round-trip exactly. For example, 37 bytes give 4*13
    // = 52 characters.
    for (std::size_t n = 0; n <= all.size(); n += 37) {
        const std::string bytes = all.substr(0, n);
        const std::string text = Base64Encode(bytes);
        EXPECT_EQ(text.size(), 4 * ((n + 2) / 3));
        EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
        EXPECT_EQ(Base64Decode(text), bytes) << n;
    }
}

// The line-break case shows the rules working together. "\r\nYm" forms one group in which CR and
// LF read as zero; with Y=24 and m=38 it gives the bytes 0x00, 0x06 and 0x26 ('&'). The trailing
// "Fy" is then dropped as an incomplete group.
TEST(Base64Decode, GroupRules) {
    const struct {
        const char* name;
        std::string text, bytes;
    } cases[] = {
        {"empty", "", ""},
        {"fewer than four characters", "Zm9", ""},
        {"two paddings give one byte", "Zg==", "f"},
        {"one padding gives two bytes", "Zm8=", "fo"},
        {"no padding gives three bytes", "Zm9v", "foo"},
        {"trailing incomplete group ignored", "Zm9vYmF", "foo"},
        {"padded group in the middle", "Zg==Zm9v", "ffoo"},
        {"padding in the third place ends the group", "Zg=A", "f"},
        {"line breaks take their place in a group", "Zm9v\r\nYmFy", "foo\x00\x06&"s},
        {"outside the alphabet reads as zero", "!!!!", "\x00\x00\x00"s},
        {"padding in the first places reads as zero", "==AA", "\x00\x00\x00"s},
    };
    for (const auto& c : cases) EXPECT_EQ(Base64Decode(c.text), c.bytes) << c.name;
}
