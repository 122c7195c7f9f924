/*
 * Converts between bytes and Base64 text with the standard alphabet and "=" padding. Encoding
 * packs each three bytes into a 24-bit group and writes four 6-bit indexes into Alphabet, padding
 * a one- or two-byte tail. Decoding maps each character back through DecodeValue and rebuilds up
 * to three bytes from each four characters, ending a group early at a padding mark.
 */
#include "common/Base64.h"

#include <cstdint>

namespace {
constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int PaddingMark = -1;

// A character outside the alphabet counts as 0 rather than failing the decode, and a
// padding mark is only honoured in the third and fourth places of a group (0 elsewhere).
int DecodeValue(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    if (c == '=') return PaddingMark;
    return 0;
}

// In the first two places of a group a padding mark carries no meaning, so it is read as 0 there.
int Value(int decoded) { return decoded == PaddingMark ? 0 : decoded; }
}  // namespace

std::string Base64Encode(std::string_view bytes) {
    std::string out;
    // Four characters per started group of three bytes: 5 bytes give (5 + 2) / 3 = 2 groups, so 8
    // characters.
    out.reserve(4 * ((bytes.size() + 2) / 3));
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t group = (static_cast<std::uint8_t>(bytes[i]) << 16) |
                                    (static_cast<std::uint8_t>(bytes[i + 1]) << 8) |
                                    static_cast<std::uint8_t>(bytes[i + 2]);
        out += Alphabet[(group >> 18) & 63];
        out += Alphabet[(group >> 12) & 63];
        out += Alphabet[(group >> 6) & 63];
        out += Alphabet[group & 63];
    }
    // A one-byte tail gives two characters and "==", a two-byte tail three characters and "=". For
    // "M" (0x4D) the group is 0x4D0000, whose indexes 19 and 16 give "TQ==".
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        std::uint32_t group = static_cast<std::uint8_t>(bytes[i]) << 16;
        if (rest == 2) group |= static_cast<std::uint8_t>(bytes[i + 1]) << 8;
        out += Alphabet[(group >> 18) & 63];
        out += Alphabet[(group >> 12) & 63];
        out += rest == 2 ? Alphabet[(group >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string Base64Decode(std::string_view text) {
    std::string out;
    // Fewer than four characters make no complete group, so the result is empty.
    if (text.size() < 4) return out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i + 4 <= text.size(); i += 4) {
        const int first = Value(DecodeValue(text[i]));
        const int second = Value(DecodeValue(text[i + 1]));
        const int third = DecodeValue(text[i + 2]);
        const int fourth = DecodeValue(text[i + 3]);
        // The first byte always comes out: the 6 bits of the first character and the top 2 bits of
        // the second.
        out += static_cast<char>(((first << 2) | (second >> 4)) & 0xFF);
        // A "=" in the third place ends the group after one byte without reading the fourth; a "="
        // in the fourth ends it after two.
        if (third == PaddingMark) continue;
        out += static_cast<char>(((second << 4) | (third >> 2)) & 0xFF);
        if (fourth == PaddingMark) continue;
        out += static_cast<char>(((third << 6) | fourth) & 0xFF);
    }
    return out;
}
