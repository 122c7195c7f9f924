#include "platform/TextCodec.h"

#include "platform/Exception.h"

#include <bit>
#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr char16_t kReplacement = 0xFFFD;
const char* const kUtf16Name = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";

bool IsUtf8Charset(const std::string& name)
{
    return name == "UTF-8" || name == "utf-8" || name == "UTF8" || name == "utf8";
}

// One iconv descriptor per thread and direction, reopened when the charset changes.
class TConverter {
public:
    TConverter(bool toUnicode) : FToUnicode(toUnicode) {}
    ~TConverter() { Close(); }
    TConverter(const TConverter&) = delete;
    TConverter& operator=(const TConverter&) = delete;

    iconv_t For(const std::string& charset)
    {
        if (FHandle == reinterpret_cast<iconv_t>(-1) || charset != FCharset) {
            Close();
            FHandle = FToUnicode ? iconv_open(kUtf16Name, charset.c_str()) : iconv_open(charset.c_str(), kUtf16Name);
            if (FHandle == reinterpret_cast<iconv_t>(-1))
                throw Exception("No conversion between UTF-16 and " + charset);
            FCharset = charset;
        }
        iconv(FHandle, nullptr, nullptr, nullptr, nullptr);   // back to the initial shift state
        return FHandle;
    }

private:
    void Close()
    {
        if (FHandle != reinterpret_cast<iconv_t>(-1))
            iconv_close(FHandle);
        FHandle = reinterpret_cast<iconv_t>(-1);
    }
    bool FToUnicode;
    std::string FCharset;
    iconv_t FHandle = reinterpret_cast<iconv_t>(-1);
};

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// UTF-16 to UTF-8 with `lone` standing in for each unpaired surrogate.
std::string EncodeUtf8(std::u16string_view text, std::string_view lone)
{
    std::string out;
    out.reserve(text.size() + text.size() / 2);
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t c = text[i];
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (IsHighSurrogate(c) && i + 1 < n && IsLowSurrogate(text[i + 1])) {
            AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
            out += lone;
        } else {
            AppendUtf8(out, c);
        }
    }
    return out;
}

} // namespace

void InitLocale()
{
    std::setlocale(LC_ALL, "");
}

std::string AnsiCharsetName()
{
    return nl_langinfo(CODESET);
}

std::string UnicodeToAnsi(std::u16string_view text)
{
    const std::string charset = AnsiCharsetName();
    if (IsUtf8Charset(charset))
        return EncodeUtf8(text, "?");
    thread_local TConverter converter(false);
    iconv_t cd = converter.For(charset);

    std::string out;
    char buffer[1024];
    auto* in = reinterpret_cast<char*>(const_cast<char16_t*>(text.data()));
    std::size_t inLeft = text.size() * sizeof(char16_t);
    for (;;) {
        char* outPtr = buffer;
        std::size_t outLeft = sizeof(buffer);
        const std::size_t rc = inLeft ? iconv(cd, &in, &inLeft, &outPtr, &outLeft)
                                      : iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
        const int error = rc == static_cast<std::size_t>(-1) ? errno : 0;
        out.append(buffer, outPtr - buffer);
        if (error == E2BIG)
            continue;
        if (error == EILSEQ || error == EINVAL) {
            // One "?" for the character the charset lacks (a pair counts as one), then go on.
            const auto* at = reinterpret_cast<const char16_t*>(in);
            std::size_t units = 1;
            if (inLeft >= 2 * sizeof(char16_t) && IsHighSurrogate(at[0]) && IsLowSurrogate(at[1]))
                units = 2;
            out += '?';
            units = std::min(units, inLeft / sizeof(char16_t));
            in += units * sizeof(char16_t);
            inLeft -= units * sizeof(char16_t);
            if (inLeft == 1)   // cannot happen with whole UTF-16 units; keeps the loop finite
                inLeft = 0;
            continue;
        }
        if (error != 0)
            throw Exception("Conversion to " + charset + " failed");
        if (inLeft == 0 && rc != static_cast<std::size_t>(-1) && outPtr == buffer)
            break;
    }
    return out;
}

std::u16string AnsiToUnicode(std::string_view bytes)
{
    const std::string charset = AnsiCharsetName();
    if (IsUtf8Charset(charset))
        return Utf8ToUtf16(bytes);
    thread_local TConverter converter(true);
    iconv_t cd = converter.For(charset);

    std::u16string out;
    char16_t buffer[512];
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    for (;;) {
        char* outPtr = reinterpret_cast<char*>(buffer);
        std::size_t outLeft = sizeof(buffer);
        const std::size_t rc = inLeft ? iconv(cd, &in, &inLeft, &outPtr, &outLeft)
                                      : iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
        const int error = rc == static_cast<std::size_t>(-1) ? errno : 0;
        out.append(buffer, (outPtr - reinterpret_cast<char*>(buffer)) / sizeof(char16_t));
        if (error == E2BIG)
            continue;
        if (error == EILSEQ || error == EINVAL) {
            out += kReplacement;
            ++in;
            --inLeft;
            continue;
        }
        if (error != 0)
            throw Exception("Conversion from " + charset + " failed");
        if (inLeft == 0 && outPtr == reinterpret_cast<char*>(buffer))
            break;
    }
    return out;
}

std::u16string Utf8ToUtf16(std::string_view bytes)
{
    // Never more code units than bytes: every sequence, valid or not, yields at most
    // one unit per byte. The units are gathered in a small buffer that stays in the
    // cache and appended block by block, so the result is written once instead of
    // being zero-filled first.
    std::u16string out;
    out.reserve(bytes.size());
    constexpr std::size_t kBlock = 2048;
    char16_t block[kBlock];
    // Room kept free for one step: sixteen widened ASCII bytes or one surrogate pair.
    char16_t* const flushAt = block + kBlock - 16;
    char16_t* o = block;
    const auto* s = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        if (o >= flushAt) {
            out.append(block, static_cast<std::size_t>(o - block));
            o = block;
        }
        // Pages are mostly ASCII: widen it sixteen bytes at a time.
#if defined(__SSE2__)
        while (i + 16 <= n && o < flushAt) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            const __m128i zero = _mm_setzero_si128();
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_unpacklo_epi8(chunk, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8), _mm_unpackhi_epi8(chunk, zero));
            // All sixteen units are written, but only the ASCII ones before the first
            // other byte count; the rest are overwritten next.
            if (const int high = _mm_movemask_epi8(chunk)) {
                const unsigned ascii = static_cast<unsigned>(__builtin_ctz(static_cast<unsigned>(high)));
                o += ascii;
                i += ascii;
                break;
            }
            o += 16;
            i += 16;
        }
#else
        while (i + 8 <= n && o < flushAt) {
            std::uint64_t chunk;
            std::memcpy(&chunk, s + i, 8);
            if (chunk & 0x8080808080808080ULL)
                break;
            for (std::size_t k = 0; k < 8; ++k)
                o[k] = s[i + k];
            o += 8;
            i += 8;
        }
#endif
        if (i >= n || o >= flushAt)
            continue;
        const std::uint8_t b = s[i];
        if (b < 0x80) {
            *o++ = static_cast<char16_t>(b);
            ++i;
            continue;
        }
        // Most CJK text: three bytes whose lead puts no limit on the second byte.
        if (b >= 0xE1 && b <= 0xEF && b != 0xED && i + 2 < n && (s[i + 1] & 0xC0) == 0x80 &&
            (s[i + 2] & 0xC0) == 0x80) {
            *o++ = static_cast<char16_t>(((b & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F));
            i += 3;
            continue;
        }
        // Length and the allowed range of the second byte, which rules out overlong
        // forms, surrogates and code points above U+10FFFF.
        std::size_t length;
        std::uint8_t low = 0x80, high = 0xBF;
        char32_t c;
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
            c = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            c = b & 0x0F;
            if (b == 0xE0)
                low = 0xA0;
            else if (b == 0xED)
                high = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            c = b & 0x07;
            if (b == 0xF0)
                low = 0x90;
            else if (b == 0xF4)
                high = 0x8F;
        } else {
            *o++ = kReplacement;
            ++i;
            continue;
        }
        // A sequence cut short, by its end or a wrong byte, is one maximal invalid
        // subpart: one U+FFFD, and decoding resumes at the byte that broke it.
        std::size_t k = 1;
        for (; k < length && i + k < n; ++k) {
            const std::uint8_t t = s[i + k];
            if (t < low || t > high)
                break;
            c = (c << 6) | (t & 0x3F);
            low = 0x80;
            high = 0xBF;
        }
        if (k < length) {
            *o++ = kReplacement;
            i += k;
            continue;
        }
        if (c >= 0x10000) {
            c -= 0x10000;
            *o++ = static_cast<char16_t>(0xD800 + (c >> 10));
            *o++ = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            *o++ = static_cast<char16_t>(c);
        }
        i += length;
    }
    out.append(block, static_cast<std::size_t>(o - block));
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text)
{
    return EncodeUtf8(text, "\xEF\xBF\xBD");
}

namespace {
template <typename Char>
bool SameAscii(std::basic_string_view<Char> a, std::basic_string_view<Char> b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        Char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<Char>(x + ('a' - 'A'));
        if (y >= 'A' && y <= 'Z')
            y = static_cast<Char>(y + ('a' - 'A'));
        if (x != y)
            return false;
    }
    return true;
}
} // namespace

bool SameTextAscii(std::u16string_view a, std::u16string_view b) { return SameAscii(a, b); }
bool SameTextAscii(std::string_view a, std::string_view b) { return SameAscii(a, b); }
