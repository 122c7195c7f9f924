/*
 * Builds the site's query addresses from an ANSI keyword and reads what the client needs from
 * fetched pages: the size text of a result cell, the result count and the ed2k link. A keyword
 * goes from ANSI to UTF-16 to UTF-8 before it is percent-encoded. The count and list addresses
 * share one prefix built on SiteRootUrl, so they follow whatever root is set when they are called.
 * The size text is matched with one PCRE2 pattern, compiled once per process, and one match block
 * per thread.
 */
#include "search/UnitLocalFun.h"

#include "settings/UnitGlobalVars.h"
#include "common/FunLib.h"
#include "platform/Exception.h"
#include "platform/TextCodec.h"

// Must come before the header so that the 8-bit (UTF-8) names of the PCRE2 API are the ones
// declared.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <memory>

const char16_t* const SiteUserAgent =
    u"Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 6.1; WOW64; Trident/4.0; SLCC2; .NET CLR "
    u"2.0.50727; .NET CLR 3.5.30729; .NET CLR 3.0.30729; Media Center PC 6.0; .NET4.0C; "
    u".NET4.0E)";

const char16_t* const NoResultMarker =
    u"<td align=\"right\" nowrap style=\"padding-right:10px\">找到0个资源，用时0秒</td>";
const char16_t* const CountCellStart = u"<td align=\"right\" nowrap style=\"padding-right:10px\"";
const char16_t* const ResultTableSource =
    u"table style=\"width:700px;word-break:break-all;word-wrap:break-word\" border=\"0\" "
    u"cellpadding=\"0\" cellspacing=\"0\"";
const char16_t* const ResultLinkTagName = u"a";
const char16_t* const ResultLinkAttribute = u"href";
const char16_t* const OverloadMarker =
    u"<title>抱歉，请您明天再来</title></head><body>服务器负担过重";
const char16_t* const Ed2kLinkStart = u"<a href=\"ed2k://";
const char16_t* const Ed2kLinkPrefix = u"ed2k://|";

namespace {
constexpr std::u16string_view SizeTextBound = u"</table>";
// The number forms are tried in order, "1,234.5" before "1.5" before "12", then one blank and a
// run of letters as the unit.
constexpr char SizePattern[] =
    "文件大小：((\\d+\\,\\d+\\.\\d+)|(\\d+\\.\\d+)|(\\d+))\\s[a-z,A-Z]+";

bool IsKeptInQuery(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
           std::string_view("!$'()*-.@_").find(static_cast<char>(c)) != std::string_view::npos;
}

char16_t FoldAscii(char16_t c) { return (c >= u'A' && c <= u'Z') ? c + 32 : c; }

// The first occurrence of `needle` in `haystack` at or after `from`, ASCII case folded.
std::size_t FindIgnoringAsciiCase(std::u16string_view haystack, std::u16string_view needle,
                                  std::size_t from) {
    // Callers pass a `from` no greater than the haystack size; the result is an index into the
    // whole haystack, not counted from `from`.
    const auto found = std::search(haystack.begin() + from, haystack.end(), needle.begin(),
                                   needle.end(), [](char16_t a, char16_t b) {
                                       return FoldAscii(a) == FoldAscii(b);
                                   });
    return found == haystack.end() ? std::u16string_view::npos : found - haystack.begin();
}

struct TPatternDeleter {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct TMatchDataDeleter {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

// Compiled once for the whole process; PCRE2 patterns may be shared between threads.
const pcre2_code* SizeRegex() {
    // A function-local static is initialised once even when several threads call; if compiling
    // throws, the next call tries again.
    static const std::unique_ptr<pcre2_code, TPatternDeleter> compiled = [] {
        pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
        pcre2_set_newline(context, PCRE2_NEWLINE_ANY);
        int error = 0;
        PCRE2_SIZE offset = 0;
        pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(SizePattern),
                                         PCRE2_ZERO_TERMINATED, PCRE2_UTF, &error, &offset,
                                         context);
        pcre2_compile_context_free(context);
        if (code == nullptr) throw Exception("the size pattern does not compile");
        pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);   // without JIT matching still works
        return std::unique_ptr<pcre2_code, TPatternDeleter>(code);
    }();
    return compiled.get();
}
}  // namespace

std::string EncodeQueryValue(std::string_view source) {
    static constexpr char Hex[] = "0123456789abcdef";
    std::string result;
    result.reserve(source.size() * 3);
    for (const char byte : source) {
        const auto c = static_cast<unsigned char>(byte);
        if (c == 0) break;
        if (IsKeptInQuery(c)) {
            result += byte;
        } else if (c == ' ') {
            result += '+';
        } else {
            result += '%';
            // High nibble, then low nibble: byte 0xE4 becomes "%e4".
            result += Hex[c >> 4];
            result += Hex[c & 15];
        }
    }
    return result;
}

std::u16string EncodedKeyword(const std::string& ansiKeyWords) {
    const std::string utf8 = Utf16ToUtf8(AnsiToUnicode(ansiKeyWords));
    const std::string encoded = EncodeQueryValue(utf8);
    // The encoded text is all ASCII, so widening each byte to a char16_t leaves it unchanged.
    return std::u16string(encoded.begin(), encoded.end());
}

std::u16string CountPageUrl(const std::string& ansiKeyWords) {
    return SiteRootUrl + u"/s.php?w=" + EncodedKeyword(ansiKeyWords) + u"&order=0";
}

std::u16string ListPageUrl(const std::string& ansiKeyWords, std::int32_t page) {
    const std::string number = std::to_string(page);
    // Page 3, for example, appends "&page=3" after the "&order=0" of the count address.
    return CountPageUrl(ansiKeyWords) + u"&page=" + std::u16string(number.begin(), number.end());
}

std::u16string ListPageReferer() { return SiteRootUrl + u"/"; }

std::u16string RedirectMarker() {
    return u"<script>location.href='" + SiteRootUrl + u"'</script>";
}

bool IsResultTableSource(std::u16string_view tagSource) {
    return SameTextAscii(tagSource, std::u16string_view(ResultTableSource));
}

std::u16string ExtractSizeText(std::int32_t APos, const std::u16string& AHtml) {
    // APos is 1-based: 1 and anything below it start at index 0, and APos 5 starts at index 4.
    const std::size_t start = APos < 1 ? 0 : static_cast<std::size_t>(APos) - 1;
    if (start >= AHtml.size()) return {};
    const std::u16string_view html(AHtml);
    const std::size_t bound = FindIgnoringAsciiCase(html, SizeTextBound, start);
    // The bound is part of the text, so a cell without a size pattern hands back its raw text up
    // to and including "</table>", or up to the page end when none follows.
    const std::size_t end = bound == std::u16string_view::npos ? html.size()
                                                               : bound + SizeTextBound.size();
    const std::u16string_view text = html.substr(start, end - start);

    const std::string utf8 = Utf16ToUtf8(text);
    const pcre2_code* regex = SizeRegex();
    // One match block per thread: every cell of every page is matched, and the
    // block only holds the offsets of the last match.
    thread_local const std::unique_ptr<pcre2_match_data, TMatchDataDeleter> match(
        pcre2_match_data_create_from_pattern(regex, nullptr));
    const int rc = pcre2_match(regex, reinterpret_cast<PCRE2_SPTR>(utf8.data()), utf8.size(), 0,
                               0, match.get(), nullptr);
    // Any negative code, whether no match or an error, gives back the raw bounded text.
    if (rc < 0) return std::u16string(text);
    const PCRE2_SIZE* offsets = pcre2_get_ovector_pointer(match.get());
    // The offsets are UTF-8 byte positions, so the match is cut from the UTF-8 copy before it is
    // converted back.
    return Utf8ToUtf16(std::string_view(utf8).substr(offsets[0], offsets[1] - offsets[0]));
}

std::int32_t ReadResultCount(const std::u16string& page) {
    // The count is read from the text that ExtractBetween takes from the count cell, between ">"
    // and the full-width comma.
    const std::u16string countText = ExtractBetween(page, CountCellStart, u">", u"，");
    std::string digits;
    std::int64_t value = 0;
    bool fits = true;
    for (const char16_t c : countText) {
        // Every non-digit is skipped, so "1,234" reads as 1234.
        if (c < u'0' || c > u'9') continue;
        digits += static_cast<char>(c);
        value = value * 10 + (c - u'0');
        // This is checked after every digit, while the value still fits in 64 bits; resetting it
        // keeps later digits from overflowing.
        if (value > INT32_MAX) {
            fits = false;
            value = 0;   // keep collecting the digits for the message only
        }
    }
    if (digits.empty() || !fits) throw Exception("'" + digits + "' is not a valid integer value");
    return static_cast<std::int32_t>(value);
}

std::u16string ExtractEd2kLink(const std::u16string& page) {
    return Ed2kLinkPrefix + ExtractBetween(page, Ed2kLinkStart, u"|", u"\"");
}
