/*
 * Parses a UTF-16 HTML page into a flat, ordered list of tag objects that live in the parser's
 * arena. It sorts them into typed lists of forms, links, images, frames, tables with their rows
 * and cells, and meta tags, and calls the matching handler for each. Scan walks the text once as a
 * small state machine (in a tag, closing, in a comment); TQuietScanner lets it jump over runs no
 * rule cares about, and TGatheredText keeps tag and text content as slices of the page until a gap
 * forces a copy. Each finished tag goes through ParseTagSource, CreateTag and CompleteParsing: it
 * joins the current link and cell and its typed list, gets its attributes, then fires its
 * handlers, while the stack of open elements gives owners and the table stack gives nesting.
 * ExtractPageInfo reads the title and meta values once the scan is over, and FParsing, held by
 * TParsingGuard, makes Parse and Clear refuse to run during a parse.
 */
#include "html/HtmlParser.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <functional>
#include <cstdint>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace std::string_view_literals;

namespace {

// Only A to Z are folded; every other unit, such as "Ä", compares as it is.
char16_t LowerAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }

[[gnu::always_inline]] inline bool SameText(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Units are folded only where they differ, so "TD" and "td" match, while "td" and "tdx"
        // already fail on length.
        if (a[i] != b[i] && LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    }
    return true;
}

// Attribute text classes.
enum TCharClass : std::uint8_t { ccOther, ccBlank, ccQuote, ccEquals };

constexpr auto kCharClasses = [] {
    // Units 9, 10, 13 and 32 are blanks, both quote marks are quotes, and "=" is equals. Every
    // other unit, including "<", ">", "/" and all units from 64 on, is ccOther.
    std::array<TCharClass, 64> classes{};
    classes[9] = classes[10] = classes[13] = classes[32] = ccBlank;
    classes[u'"'] = classes[u'\''] = ccQuote;
    classes[u'='] = ccEquals;
    return classes;
}();

[[gnu::always_inline]] inline TCharClass ClassOf(char16_t c) { return c < 64 ? kCharClasses[c] : ccOther; }

// The index of the first unit c from k on, or n.
std::size_t FindUnit(const char16_t* s, std::size_t k, std::size_t n, char16_t c) {
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi16(static_cast<short>(c));
    for (; k + 8 <= n; k += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + k));
        // movemask gives two bits per 16-bit unit, so the lowest set bit halved is the unit: a
        // match at unit 3 sets bits 6 and 7, and ctz 6 >> 1 is 3.
        if (const int bits = _mm_movemask_epi8(_mm_cmpeq_epi16(units, wanted)))
            return k + (__builtin_ctz(static_cast<unsigned>(bits)) >> 1);
    }
#endif
    // The last units that do not fill a block of 8, or all units without SSE2, are checked one by
    // one.
    while (k < n && s[k] != c)
        ++k;
    return k;
}

// Whether the text holds a CR, LF or TAB.
bool HasLineBreak(std::u16string_view text) {
    const char16_t* s = text.data();
    const std::size_t n = text.size();
    std::size_t k = 0;
#if defined(__SSE2__)
    // Only units below 14 can be breaks; look closer at a block that has one.
    const __m128i limit = _mm_set1_epi16(14);
    for (; k + 8 <= n; k += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + k));
        // The compares are signed, so units from 0x8000 on read as negative and fail the test for
        // greater than zero; zero fails it too.
        const __m128i low = _mm_and_si128(_mm_cmplt_epi16(units, limit), _mm_cmpgt_epi16(units, _mm_setzero_si128()));
        if (_mm_movemask_epi8(low) != 0)
            break;
    }
#endif
    // The exact check decides from the first block that held a unit from 1 to 13, or from the
    // tail.
    for (; k < n; ++k) {
        if (s[k] == 13 || s[k] == 10 || s[k] == 9)
            return true;
    }
    return false;
}

// A part of a text that the caller knows to lie within it (substr checks and may throw).
[[gnu::always_inline]] inline std::u16string_view Slice(std::u16string_view text, std::size_t at,
                                                        std::size_t count) {
    return {text.data() + at, count};
}

// The name of a tag: the run of "other" characters its text starts with.
std::size_t NameLength(std::u16string_view text) {
    // For the tag text "a href=x" this gives 1; "/", "<" and ">" count as part of a name.
    std::size_t length = 0;
    while (length < text.size() && ClassOf(text[length]) == ccOther)
        ++length;
    return length;
}

// A run of characters gathered from a base text. While the characters are consecutive in
// the base it is only a slice of it; a gap moves it into its own buffer.
class TGatheredText {
public:
    // The buffer belongs to the caller, and Clear leaves its contents alone; AppendApart
    // overwrites them when it next spills.
    explicit TGatheredText(std::u16string& buffer) : FBuffer(buffer) {}

    void SetBase(const char16_t* base) { FBase = base; }
    void Clear() {
        FLength = 0;
        FSpilled = false;
        // SIZE_MAX stands for no last character, so EndsAt fails after Clear.
        FLastIndex = SIZE_MAX;
    }
    // Whether the last character appended is the one at the index.
    bool EndsAt(std::size_t index) const { return !Empty() && FLastIndex == index; }
    void DropLast() {
        if (FSpilled)
            FBuffer.pop_back();
        else
            --FLength;
        // After a drop, EndsAt no longer answers true, so a second drop through EndsAt cannot
        // follow.
        FLastIndex = SIZE_MAX;
    }
    bool Empty() const { return Length() == 0; }
    std::size_t Length() const { return FSpilled ? FBuffer.size() : FLength; }
    std::u16string_view View() const {
        // A slice view lasts as long as the base text is unchanged; a spilled view lasts only
        // until the buffer changes again.
        return FSpilled ? std::u16string_view(FBuffer) : std::u16string_view(FBase + FStart, FLength);
    }
    // Appends the characters at the 0-based index and the count that follow.
    void Append(std::size_t index, std::size_t count = 1) {
        // Append(5, 3) followed by Append(8) keeps a slice of 4 units from 5. An Append(10) next
        // leaves a gap, so units 5 to 8 and unit 10 are copied into the buffer.
        FLastIndex = index + count - 1;
        if (!FSpilled && FStart + FLength == index) {
            FLength += count;
        } else if (!FSpilled && FLength == 0) {
            FStart = index;
            FLength = count;
        } else {
            AppendApart(index, count);
        }
    }

private:
    [[gnu::noinline]] void AppendApart(std::size_t index, std::size_t count) {
        // The slice so far is copied once, when leaving slice mode; every later append goes to the
        // buffer.
        if (!FSpilled) {
            FBuffer.assign(FBase + FStart, FLength);
            FSpilled = true;
        }
        FBuffer.append(FBase + index, count);
    }

public:

private:
    std::u16string& FBuffer;
    const char16_t* FBase = nullptr;
    std::size_t FStart = 0;
    std::size_t FLength = 0;
    std::size_t FLastIndex = SIZE_MAX;
    bool FSpilled = false;
};

// Integer attribute values: leading spaces, one sign, a "$", "x" or "0x" prefix for
// hexadecimal digits; anything else, or a value outside 32 bits, reads 0.
std::int32_t AttributeToInt(std::u16string_view s) {
    // Traced through the code: " 0x1F" gives 31, "$ff" 255, "-5" -5, "12px" 0, "0x" 0,
    // "-2147483648" INT32_MIN and "2147483648" 0.
    std::size_t k = 0;
    while (k < s.size() && s[k] == u' ')
        ++k;
    bool negative = false;
    if (k < s.size() && (s[k] == u'+' || s[k] == u'-')) {
        negative = s[k] == u'-';
        ++k;
    }
    unsigned base = 10;
    if (k < s.size() && (s[k] == u'$' || s[k] == u'x' || s[k] == u'X')) {
        base = 16;
        ++k;
    } else if (k + 1 < s.size() && s[k] == u'0' && (s[k + 1] == u'x' || s[k + 1] == u'X')) {
        base = 16;
        k += 2;
    }
    if (k == s.size())
        return 0;
    // 2^31 allows the magnitude of INT32_MIN. The loop stops as soon as the value passes it, so
    // the 64-bit value never overflows.
    constexpr std::uint64_t kLimit = std::uint64_t(INT32_MAX) + 1;
    std::uint64_t value = 0;
    for (; k < s.size(); ++k) {
        const char16_t c = s[k];
        unsigned digit;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (base == 16 && LowerAscii(c) >= u'a' && LowerAscii(c) <= u'f')
            digit = LowerAscii(c) - u'a' + 10;
        else
            return 0;
        value = value * base + digit;
        if (value > kLimit)
            return 0;
    }
    if (negative)
        return static_cast<std::int32_t>(-static_cast<std::int64_t>(value));
    // A positive 2^31 does not fit in 32 bits and reads 0.
    return value == kLimit ? 0 : static_cast<std::int32_t>(value);
}

// Scan classes of the characters below 256: what the per-character rules care about.
enum : std::uint8_t { kMarker = 1, kLess = 2, kGreater = 4, kSlash = 8, kMarkerStart = 16, kWholeMarker = 32 };

// Finds, from a position on, the first character the scan must look at one by one: in
// each state of the scan the others are only kept or skipped, and they leave the lexem
// checker's counters at 1 because they occur in no marker.
class TQuietScanner {
public:
    // Comment mode lies between a marker pair and tag mode between "<" and ">"; the two text modes
    // differ in whether text outside tags is kept.
    enum TMode { smComment, smTag, smText, smNoText, smCount };

    TQuietScanner(const std::vector<std::u16string>& lexems, const std::vector<std::u16string>& endLexems,
                  bool charByChar) {
        FClasses[u'<'] |= kLess;
        FClasses[u'>'] |= kGreater;
        FClasses[u'/'] |= kSlash;
        for (const auto* list : {&lexems, &endLexems}) {
            for (const std::u16string& lexem : *list)
                MarkChars(lexem);
        }
        if (charByChar)
            MarkChars(u"");  // what an empty marker does: no character is quiet
        // Comments stop only at marker characters, tags and kept text also stop at "<" and ">",
        // and dropped text stops at "<" only, since a ">" outside a tag changes nothing.
        const std::uint8_t masks[smCount] = {kMarker, kMarker | kLess | kGreater,
                                             kMarker | kLess | kGreater, kMarker | kLess};
        for (int mode = 0; mode < smCount; ++mode) {
            TStops& stops = FStops[mode];
            stops.Mask = masks[mode];
            for (int c = 0; c < 256; ++c) {
                if ((FClasses[c] & stops.Mask) == 0)
                    continue;
                // A ninth stop character turns the vector search off; FindStopSlowly then tests
                // FClasses against the mask instead.
                if (stops.Count == kMaxStops)
                    stops.Simd = false;
                else
                    stops.Chars[stops.Count++] = static_cast<char16_t>(c);
            }
            // With the default markers "<!--" and "-->", every mode stops at "<", "!", "-" and
            // ">", four characters, which takes the four-compare path. A marker unit from 256 on
            // turns the vector search off, because then every unit from 256 on stops.
            stops.Simd = stops.Simd && !FWideMarkers && stops.Count > 0;
#if defined(__SSE2__)
            for (int i = 0; i < kMaxStops; ++i)
                stops.Wanted[i] = _mm_set1_epi16(static_cast<short>(stops.Chars[i < stops.Count ? i : 0]));
#endif
        }
    }

    // Units from 256 on have no table entry; they are markers exactly when some marker holds such
    // a unit.
    bool IsMarker(char16_t c) const { return c < 256 ? (FClasses[c] & kMarker) != 0 : FWideMarkers; }
    // Whether a checker whose counters are all at 1 would move on this key; any other key
    // leaves them there and yields clNone.
    bool StartsMarker(char16_t c) const { return c < 256 ? (FClasses[c] & kMarkerStart) != 0 : FWideMarkers; }
    // Whether a checker whose counters are all at 1 surely answers clNone to this key: no
    // marker is this key alone (or empty).
    bool NeverMatchesAlone(char16_t c) const { return c < 256 && (FClasses[c] & kWholeMarker) == 0; }

    // The first index from k on (or n) whose character is not quiet in the mode. In a tag
    // a "/" counts as quiet: the scan deals with it at the "<" before it or the ">" after it.
    std::size_t Skip(TMode mode, const char16_t* s, std::size_t k, std::size_t n) const {
        const TStops& stops = FStops[mode];
        return stops.Simd ? FindStop(stops, s, k, n) : FindStopSlowly(stops, s, k, n);
    }

    // Skip in a tag, telling also whether the characters passed over hold a CR, LF or TAB
    // (a tag without them is its own source, so its text needs no second look).
    std::size_t SkipInTag(const char16_t* s, std::size_t k, std::size_t n, bool& breaks) const {
        const TStops& stops = FStops[smTag];
#if defined(__SSE2__)
        // Break tracking exists only on the four-compare path. More stops take the general search,
        // and the skipped range is then scanned for breaks.
        if (stops.Simd && stops.Count <= 4) {
            const __m128i* wanted = stops.Wanted;
            const __m128i tab = _mm_set1_epi16(9), lf = _mm_set1_epi16(10), cr = _mm_set1_epi16(13);
            __m128i seen = _mm_setzero_si128();
            for (; k + 8 <= n; k += 8) {
                const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + k));
                const __m128i blockBreaks = _mm_or_si128(
                    _mm_cmpeq_epi16(units, tab), _mm_or_si128(_mm_cmpeq_epi16(units, lf), _mm_cmpeq_epi16(units, cr)));
                const __m128i hits =
                    _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(units, wanted[0]), _mm_cmpeq_epi16(units, wanted[1])),
                                 _mm_or_si128(_mm_cmpeq_epi16(units, wanted[2]), _mm_cmpeq_epi16(units, wanted[3])));
                if (const int bits = _mm_movemask_epi8(hits)) {
                    // Only the breaks before the stop belong to the text: the tag's usual
                    // line end after its ">" must not cost it a second look.
                    const unsigned stop = static_cast<unsigned>(__builtin_ctz(static_cast<unsigned>(bits)));
                    // before masks the bytes below the stop's first byte: a stop at unit 2 gives
                    // ctz 4 and the mask 0xF, which covers the bytes of units 0 and 1.
                    const unsigned before = (1u << stop) - 1;
                    // seen holds the breaks of the earlier whole blocks, all of which lie before
                    // the stop.
                    breaks = breaks || _mm_movemask_epi8(seen) != 0 ||
                             (static_cast<unsigned>(_mm_movemask_epi8(blockBreaks)) & before) != 0;
                    return k + (stop >> 1);
                }
                seen = _mm_or_si128(seen, blockBreaks);
            }
            breaks = breaks || _mm_movemask_epi8(seen) != 0;
            // The tail of fewer than 8 units is searched one unit at a time and checked for breaks
            // up to the stop.
            const std::size_t end = FindStopSlowly(stops, s, k, n);
            breaks = breaks || HasLineBreak(std::u16string_view(s + k, end - k));
            return end;
        }
#endif
        const std::size_t end = stops.Simd ? FindStop(stops, s, k, n) : FindStopSlowly(stops, s, k, n);
        breaks = breaks || HasLineBreak(std::u16string_view(s + k, end - k));
        return end;
    }

private:
    static constexpr int kMaxStops = 8;
    struct TStops {
        std::uint8_t Mask = 0;
        int Count = 0;
        bool Simd = true;
        char16_t Chars[kMaxStops] = {};
#if defined(__SSE2__)
        __m128i Wanted[kMaxStops];
#endif
    };

    void MarkChars(const std::u16string& lexem) {
        if (lexem.empty()) {
            // An empty marker matches at every key: no character can be passed over.
            for (std::uint8_t& c : FClasses)
                c |= kMarker | kMarkerStart | kWholeMarker;
            FWideMarkers = true;
            return;
        }
        const char16_t first = lexem[0];
        // A one-character marker is also a whole marker, which NeverMatchesAlone then rules out.
        const std::uint8_t startFlags = lexem.size() == 1 ? kMarkerStart | kWholeMarker : kMarkerStart;
        // Keys reach the checker folded to lower case, so a lower-case marker letter must stop at
        // both cases, and an upper-case one at neither.
        if (first >= 256)
            FWideMarkers = true;
        else if (first >= u'a' && first <= u'z')
            FClasses[first] |= startFlags, FClasses[first - 32] |= startFlags;
        else if (!(first >= u'A' && first <= u'Z'))
            FClasses[first] |= startFlags;
        for (const char16_t m : lexem) {
            if (m >= 256)
                FWideMarkers = true;
            else if (m >= u'a' && m <= u'z')
                FClasses[m] |= kMarker, FClasses[m - 32] |= kMarker;
            else if (!(m >= u'A' && m <= u'Z'))  // keys are folded: an upper-case letter never matches
                FClasses[m] |= kMarker;
        }
    }

    std::size_t FindStopSlowly(const TStops& stops, const char16_t* s, std::size_t k, std::size_t n) const {
        for (; k < n; ++k) {
            const char16_t c = s[k];
            // Used when the vector search is off; a unit from 256 on stops exactly when some
            // marker holds such a unit.
            if (c < 256 ? (FClasses[c] & stops.Mask) != 0 : FWideMarkers)
                return k;
        }
        return n;
    }

    static std::size_t FindStop(const TStops& stops, const char16_t* s, std::size_t k, std::size_t n) {
#if defined(__SSE2__)
        // Unused slots repeat the first stop, so four or eight compares need no loop.
        const __m128i* wanted = stops.Wanted;
        if (stops.Count <= 4) {
            for (; k + 8 <= n; k += 8) {
                const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + k));
                const __m128i hits =
                    _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(units, wanted[0]), _mm_cmpeq_epi16(units, wanted[1])),
                                 _mm_or_si128(_mm_cmpeq_epi16(units, wanted[2]), _mm_cmpeq_epi16(units, wanted[3])));
                if (const int bits = _mm_movemask_epi8(hits))
                    return k + (__builtin_ctz(static_cast<unsigned>(bits)) >> 1);
            }
        } else {
            for (; k + 8 <= n; k += 8) {
                const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + k));
                const __m128i low =
                    _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(units, wanted[0]), _mm_cmpeq_epi16(units, wanted[1])),
                                 _mm_or_si128(_mm_cmpeq_epi16(units, wanted[2]), _mm_cmpeq_epi16(units, wanted[3])));
                const __m128i high =
                    _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(units, wanted[4]), _mm_cmpeq_epi16(units, wanted[5])),
                                 _mm_or_si128(_mm_cmpeq_epi16(units, wanted[6]), _mm_cmpeq_epi16(units, wanted[7])));
                if (const int bits = _mm_movemask_epi8(_mm_or_si128(low, high)))
                    return k + (__builtin_ctz(static_cast<unsigned>(bits)) >> 1);
            }
        }
#endif
        for (; k < n; ++k) {
            // The tail, or everything without SSE2, is compared only with the Count stop
            // characters, so unused slots do not matter here.
            for (int i = 0; i < stops.Count; ++i) {
                if (s[k] == stops.Chars[i])
                    return k;
            }
        }
        return n;
    }

    std::uint8_t FClasses[256] = {};
    bool FWideMarkers = false;
    TStops FStops[smCount];
};

class TParsingGuard {
public:
    // The flag stays true for the guard's lifetime and is false again afterwards, also when an
    // exception leaves the scope.
    explicit TParsingGuard(bool& flag) : FFlag(flag) { FFlag = true; }
    ~TParsingGuard() { FFlag = false; }

private:
    bool& FFlag;
};

}  // namespace

// ---- TclHtmlTagList ------------------------------------------------------------------

TclHtmlTagList::TclHtmlTagList(bool AOwnsObjects, std::pmr::memory_resource* AMemory)
    : FList(AMemory), FOwnsObjects(AOwnsObjects) {}

TclHtmlTagList::~TclHtmlTagList() { Clear(); }

void TclHtmlTagList::Clear() {
    // The memory of owned tags is the parser's arena, which takes it back as a whole.
    if (FOwnsObjects) {
        for (TclHtmlTag* tag : FList)
            tag->~TclHtmlTag();
    }
    FList.clear();
}

TclHtmlTag* TclHtmlTagList::GetItem(int Index) const {
    // Negative indexes and indexes that are too large both raise EListError with the index in the
    // message.
    if (Index < 0 || Index >= Count())
        throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
    return FList[Index];
}

int TclHtmlTagList::IndexOf(const TclHtmlTag* ATag) const {
    const auto it = std::find(FList.begin(), FList.end(), ATag);
    return it == FList.end() ? -1 : static_cast<int>(it - FList.begin());
}

TclHtmlTag* TclHtmlTagList::TagByName(std::u16string_view AName, const TclHtmlTag* StartFrom) const {
    // The search includes StartFrom itself. A null StartFrom, or one not in the list, gets -1 from
    // IndexOf and so searches from the start.
    for (std::size_t i = std::max(IndexOf(StartFrom), 0); i < FList.size(); ++i) {
        if (SameText(FList[i]->Name(), AName))
            return FList[i];
    }
    return nullptr;
}

TclHtmlTag* TclHtmlTagList::TagByAttributeName(std::u16string_view AName, std::u16string_view AttrName,
                                               std::u16string_view AttrValue,
                                               const TclHtmlTag* StartFrom) const {
    // Tag name and attribute value are compared ignoring ASCII case; a tag without the attribute
    // never matches, even for an empty AttrValue.
    for (std::size_t i = std::max(IndexOf(StartFrom), 0); i < FList.size(); ++i) {
        TclHtmlTag* tag = FList[i];
        if (!SameText(tag->Name(), AName))
            continue;
        const TclHtmlAttribute* attribute = tag->AttributeByName(AttrName);
        if (attribute != nullptr && SameText(attribute->Value(), AttrValue))
            return tag;
    }
    return nullptr;
}

void TclHtmlTagList::AssignList(std::vector<std::u16string>& AList) const {
    // AList is replaced by one source text per tag, in list order.
    AList.clear();
    for (const TclHtmlTag* tag : FList)
        AList.emplace_back(tag->TagSource());
}

TclHtmlForm* TclHtmlFormList::FormByName(std::u16string_view AName, const TclHtmlTag* StartFrom) const {
    // Finds the first tag named "form", from StartFrom on, whose name attribute equals AName.
    return Cast(TagByAttributeName(u"form", u"name", AName, StartFrom));
}

// ---- TclHtmlTagStack, TclTagLexemChecker --------------------------------------------

TclHtmlTag* TclHtmlTagStack::Pop() {
    // An empty stack gives null instead of raising an error.
    if (FList.empty())
        return nullptr;
    TclHtmlTag* top = FList.back();
    FList.pop_back();
    return top;
}

void TclTagLexemChecker::AddLexem(std::u16string_view ALexem, std::u16string_view AEndLexem) {
    FLexems.emplace_back(ALexem);
    FEndLexems.emplace_back(AEndLexem);
    FPairs.emplace_back();
    // Growing the lists may have moved the texts the views point at.
    for (std::size_t k = 0; k < FPairs.size(); ++k) {
        FPairs[k].Lexem = FLexems[k];
        FPairs[k].EndLexem = FEndLexems[k];
    }
}

TclCheckLexemResult TclTagLexemChecker::CheckPairs(char16_t AKey) {
    std::int32_t entered = -1;
    std::int32_t left = -1;
    const auto count = static_cast<std::int32_t>(FPairs.size());
    for (std::int32_t k = 0; k < count; ++k) {
        TPair& pair = FPairs[k];
        // Every pair sees every key, so all counters keep advancing even after a match has been
        // found.
        if (Advance(pair.Counter, pair.Lexem, AKey) && entered < 0)
            entered = k;
        if (Advance(pair.EndCounter, pair.EndLexem, AKey) && left < 0)
            left = k;
    }
    // A leaving match wins over an entering one, and within each kind the lowest index wins.
    // FCheckedLexem keeps that index, which Scan uses to find the length of the end marker.
    FCheckedLexem = left >= 0 ? left : entered;
    return left >= 0 ? clLeaveTag : entered >= 0 ? clEnterTag : clNone;
}

// ---- TclHtmlTag ----------------------------------------------------------------------

namespace {
std::pmr::memory_resource* MemoryOf(TclHtmlParser* AParser, std::pmr::memory_resource* arena) {
    // A tag made without a parser has no arena, so it keeps its lists on the heap through new and
    // delete.
    return AParser != nullptr ? arena : std::pmr::new_delete_resource();
}
}  // namespace

TclHtmlTag::TclHtmlTag(std::u16string_view AName, std::u16string_view ATagSource, TclHtmlTag* AOwner,
                       TclHtmlParser* AParser)
    : TclHtmlTag(tkTag, AName, ATagSource, AOwner, AParser) {}

TclHtmlTag::TclHtmlTag(TKind AKind, std::u16string_view AName, std::u16string_view ATagSource,
                       TclHtmlTag* AOwner, TclHtmlParser* AParser)
    : FAttributes(MemoryOf(AParser, AParser != nullptr ? &AParser->FArena : nullptr)),
      FName(AName),
      FOwner(AOwner),
      FParser(AParser),
      FTagSource(ATagSource),
      FKind(AKind) {}

TclHtmlTag::~TclHtmlTag() { ClearAttributes(); }

void TclHtmlTag::ClearAttributes() {
    // Attributes live in the parser's arena like their tag.
    for (TclHtmlAttribute* attribute : FAttributes)
        attribute->~TclHtmlAttribute();
    FAttributes.clear();
}

TclHtmlAttribute* TclHtmlTag::GetAttribute(int Index) const {
    if (Index < 0 || Index >= AttributeCount())
        throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
    return FAttributes[Index];
}

TclHtmlAttribute* TclHtmlTag::AttributeByName(std::u16string_view AName) const {
    for (TclHtmlAttribute* attribute : FAttributes) {
        // The first attribute with that name wins, so a repeated attribute keeps its first value.
        if (SameText(attribute->FName, AName))
            return attribute;
    }
    return nullptr;
}

std::u16string_view TclHtmlTag::AttributeValue(std::u16string_view AName) const {
    const TclHtmlAttribute* attribute = AttributeByName(AName);
    // A missing attribute and an empty value both give an empty view.
    return attribute != nullptr ? attribute->FValue : std::u16string_view();
}

std::u16string_view TclHtmlTag::GetText() const {
    // The text right after this tag belongs inside it when that text's owner differs from this
    // tag's: for "<b>bold" the result is "bold", for "<br>after" it is this tag's own source.
    if (!FIsText && FNextTag != nullptr && FNextTag->FIsText && FNextTag->FOwner != FOwner)
        return FNextTag->FTagSource;
    return FTagSource;
}

// Plain tags join no typed list.
void TclHtmlTag::AddToCollections() {}

void TclHtmlTag::TagParsed() {
    const std::size_t length = FName.size();
    // The length test comes first, so most names skip all three comparisons: "input" has 5 units,
    // "select" 6 and "textarea" 8.
    if ((length == 5 || length == 6 || length == 8) &&
        (SameText(FName, u"input"sv) || SameText(FName, u"select"sv) || SameText(FName, u"textarea"sv)))
        FParser->AddFormControl(this, FOwner);
}

// In this base class every tag counts as content of the current cell.
bool TclHtmlTag::IsCellContent() { return true; }

void TclHtmlTag::CompleteParsing(std::u16string_view AAttrText, std::int32_t APos) {
    // The table stack as it was before this tag registers: a table that opens inside a
    // cell is content of that cell.
    TclHtmlTable* top = FParser->TopTable();
    // Cell registration comes before AddToCollections. Attributes are parsed before DoParseTag so
    // that handlers see them, and TagParsed comes last.
    const bool cellTag = IsCellContent() && FParser->AddToCurrentCell(this);
    AddToCollections();
    FParser->ParseAttributes(this, AAttrText, APos);
    FParser->DoParseTag(this);
    TagParsed();
    if (cellTag) {
        // cellTag implies a current cell, so top is the table that cell came from, and it holds a
        // row with a cell.
        TclHtmlTableRow* row = top->Rows().Last();
        FParser->DoParseTableCellTag(top, row, row->Cells().Last(), this);
    }
}

// ---- element classes -----------------------------------------------------------------

TclHtmlForm::TclHtmlForm(std::u16string_view AName, std::u16string_view AText, TclHtmlTag* AOwner,
                         TclHtmlParser* AParser)
    : TclHtmlTag(Kind, AName, AText, AOwner, AParser),
      FControls(false, MemoryOf(AParser, AParser != nullptr ? &AParser->FArena : nullptr)) {}

void TclHtmlForm::AddToCollections() { Parser()->FForms.Add(this); }

void TclHtmlForm::TagParsed() {
    TclHtmlTag::TagParsed();
    Parser()->DoParseForm(this);
}

TclHtmlLink::TclHtmlLink(std::u16string_view AName, std::u16string_view AText, TclHtmlTag* AOwner,
                         TclHtmlParser* AParser)
    : TclHtmlTag(Kind, AName, AText, AOwner, AParser),
      FTags(false, MemoryOf(AParser, AParser != nullptr ? &AParser->FArena : nullptr)) {}

void TclHtmlLink::AddToCollections() {
    Parser()->FLinks.Add(this);
    // From here on, tags and texts also go into this link's FTags, until a "</a>" or a self-closed
    // "a" clears FCurrentLink.
    Parser()->FCurrentLink = this;
}

void TclHtmlLink::TagParsed() {
    TclHtmlTag::TagParsed();
    Parser()->DoParseLink(this);
}

std::u16string TclHtmlLink::LinkText() const {
    std::u16string text;
    for (const TclHtmlTag* tag : FTags) {
        if (tag->IsText())
            text += tag->Text();
    }
    // Units up to a space are trimmed at both ends while inner ones stay, so "  Get it \r\n" gives
    // "Get it".
    std::size_t first = 0;
    while (first < text.size() && text[first] <= u' ')
        ++first;
    std::size_t last = text.size();
    while (last > first && text[last - 1] <= u' ')
        --last;
    return text.substr(first, last - first);
}

TclHtmlFrame::TclHtmlFrame(std::u16string_view AName, std::u16string_view AText, TclHtmlTag* AOwner,
                           TclHtmlParser* AParser)
    : TclHtmlTag(Kind, AName, AText, AOwner, AParser) {}

void TclHtmlFrame::AddToCollections() { Parser()->FFrames.Add(this); }

void TclHtmlFrame::TagParsed() {
    TclHtmlTag::TagParsed();
    Parser()->DoParseFrame(this);
}

TclHtmlImage::TclHtmlImage(std::u16string_view AName, std::u16string_view AText, TclHtmlTag* AOwner,
                           TclHtmlParser* AParser)
    : TclHtmlTag(Kind, AName, AText, AOwner, AParser) {}

// "100%" reads 0, because AttributeToInt rejects any trailing text.
std::int32_t TclHtmlImage::Height() const { return AttributeToInt(AttributeValue(u"height"sv)); }
std::int32_t TclHtmlImage::Width() const { return AttributeToInt(AttributeValue(u"width"sv)); }

void TclHtmlImage::AddToCollections() { Parser()->FImages.Add(this); }

void TclHtmlImage::TagParsed() {
    TclHtmlTag::TagParsed();
    Parser()->DoParseImage(this);
}

TclHtmlTable::TclHtmlTable(std::u16string_view AName, std::u16string_view AText, TclHtmlTag* AOwner,
                           TclHtmlParser* AParser)
    : TclHtmlTag(Kind, AName, AText, AOwner, AParser),
      FRows(false, MemoryOf(AParser, AParser != nullptr ? &AParser->FArena : nullptr)) {}

std::int32_t TclHtmlTable::Border() const { return AttributeToInt(AttributeValue(u"border"sv)); }
std::int32_t TclHtmlTable::CellSpacing() const { return AttributeToInt(AttributeValue(u"cellspacing"sv)); }
std::int32_t TclHtmlTable::CellPadding() const { return AttributeToInt(AttributeValue(u"cellpadding"sv)); }
std::int32_t TclHtmlTable::Width() const { return AttributeToInt(AttributeValue(u"width"sv)); }
std::int32_t TclHtmlTable::Height() const { return AttributeToInt(AttributeValue(u"height"sv)); }

void TclHtmlTable::AddToCollections() {
    Parser()->FTables.Add(this);
    // The table stack exists only while Scan runs; outside a scan the table joins only FTables.
    if (Parser()->FTableStack != nullptr)
        Parser()->FTableStack->Push(this);
}

void TclHtmlTable::TagParsed() {
    TclHtmlTag::TagParsed();
    Parser()->DoParseTable(this);
}

TclHtmlTableRow::TclHtmlTableRow(std::u16string_view AName, std::u16string_view AText, TclHtmlTag* AOwner,
                                 TclHtmlParser* AParser)
    : TclHtmlTag(Kind, AName, AText, AOwner, AParser),
      FCells(false, MemoryOf(AParser, AParser != nullptr ? &AParser->FArena : nullptr)) {}

std::int32_t TclHtmlTableRow::ColSpan() const { return AttributeToInt(AttributeValue(u"colspan"sv)); }
std::int32_t TclHtmlTableRow::RowSpan() const { return AttributeToInt(AttributeValue(u"rowspan"sv)); }
std::int32_t TclHtmlTableRow::Width() const { return AttributeToInt(AttributeValue(u"width"sv)); }
std::int32_t TclHtmlTableRow::Height() const { return AttributeToInt(AttributeValue(u"height"sv)); }

void TclHtmlTableRow::AddToCollections() {
    // A row joins the innermost open table; a row outside every table joins none.
    if (TclHtmlTable* table = Parser()->TopTable())
        table->FRows.Add(this);
}

void TclHtmlTableRow::TagParsed() {
    TclHtmlTag::TagParsed();
    if (TclHtmlTable* table = Parser()->TopTable())
        Parser()->DoParseTableRow(table, this);
}

TclHtmlTableCell::TclHtmlTableCell(std::u16string_view AName, std::u16string_view AText,
                                   TclHtmlTag* AOwner, TclHtmlParser* AParser)
    : TclHtmlTag(Kind, AName, AText, AOwner, AParser),
      FTags(false, MemoryOf(AParser, AParser != nullptr ? &AParser->FArena : nullptr)) {}

std::int32_t TclHtmlTableCell::ColSpan() const { return AttributeToInt(AttributeValue(u"colspan"sv)); }
std::int32_t TclHtmlTableCell::RowSpan() const { return AttributeToInt(AttributeValue(u"rowspan"sv)); }
std::int32_t TclHtmlTableCell::Width() const { return AttributeToInt(AttributeValue(u"width"sv)); }
std::int32_t TclHtmlTableCell::Height() const { return AttributeToInt(AttributeValue(u"height"sv)); }

void TclHtmlTableCell::AddToCollections() {
    TclHtmlTable* table = Parser()->TopTable();
    // A cell joins the last row of the innermost open table; a cell before any row joins nothing.
    if (table != nullptr && table->Rows().Count() > 0)
        table->Rows().Last()->FCells.Add(this);
}

void TclHtmlTableCell::TagParsed() {
    TclHtmlTag::TagParsed();
    TclHtmlTable* table = Parser()->TopTable();
    if (table != nullptr && table->Rows().Count() > 0)
        Parser()->DoParseTableCell(table, table->Rows().Last(), this);
}

TclHtmlMetaTag::TclHtmlMetaTag(std::u16string_view AName, std::u16string_view AText, TclHtmlTag* AOwner,
                               TclHtmlParser* AParser)
    : TclHtmlTag(Kind, AName, AText, AOwner, AParser) {}

void TclHtmlMetaTag::AddToCollections() { Parser()->FMetaTags.Add(this); }

void TclHtmlMetaTag::TagParsed() {
    TclHtmlTag::TagParsed();
    Parser()->DoParseMetaTag(this);
}

// ---- TclHtmlParser -------------------------------------------------------------------

TclHtmlParser::TclHtmlParser()
    : FTags(true),
      FForms(false),
      FLinks(false),
      FImages(false),
      FFrames(false),
      FTables(false),
      FMetaTags(false) {}

TclHtmlParser::~TclHtmlParser() {
    // The typed lists only refer to tags; Tags ends them, and the arena goes last.
    FForms.Clear();
    FLinks.Clear();
    FImages.Clear();
    FFrames.Clear();
    FTables.Clear();
    FMetaTags.Clear();
    FTags.Clear();
}

void TclHtmlParser::DoParseTag(TclHtmlTag* ATag) {
    // Each DoParse method calls its handler only when one is set, so a parse without handlers
    // still builds all the lists.
    if (OnParseTag)
        OnParseTag(this, ATag);
}
void TclHtmlParser::DoParseAttribute(TclHtmlTag* ATag, TclHtmlAttribute* Attribute) {
    if (OnParseAttribute)
        OnParseAttribute(this, ATag, Attribute);
}
void TclHtmlParser::DoParseForm(TclHtmlForm* AForm) {
    if (OnParseForm)
        OnParseForm(this, AForm);
}
void TclHtmlParser::DoParseLink(TclHtmlLink* ALink) {
    if (OnParseLink)
        OnParseLink(this, ALink);
}
void TclHtmlParser::DoParseFrame(TclHtmlFrame* AFrame) {
    if (OnParseFrame)
        OnParseFrame(this, AFrame);
}
void TclHtmlParser::DoParseImage(TclHtmlImage* AImage) {
    if (OnParseImage)
        OnParseImage(this, AImage);
}
void TclHtmlParser::DoParseFormControl(TclHtmlForm* AForm, TclHtmlTag* AControl) {
    if (OnParseFormControl)
        OnParseFormControl(this, AForm, AControl);
}
void TclHtmlParser::DoParseTable(TclHtmlTable* ATable) {
    if (OnParseTable)
        OnParseTable(this, ATable);
}
void TclHtmlParser::DoParseTableRow(TclHtmlTable* ATable, TclHtmlTableRow* ARow) {
    if (OnParseTableRow)
        OnParseTableRow(this, ATable, ARow);
}
void TclHtmlParser::DoParseTableCell(TclHtmlTable* ATable, TclHtmlTableRow* ARow, TclHtmlTableCell* ACell) {
    if (OnParseTableCell)
        OnParseTableCell(this, ATable, ARow, ACell);
}
void TclHtmlParser::DoParseTableCellTag(TclHtmlTable* ATable, TclHtmlTableRow* ARow, TclHtmlTableCell* ACell,
                                        TclHtmlTag* ATag) {
    if (OnParseTableCellTag)
        OnParseTableCellTag(this, ATable, ARow, ACell, ATag);
}
void TclHtmlParser::DoParseMetaTag(TclHtmlMetaTag* ATag) {
    if (OnParseMetaTag)
        OnParseMetaTag(this, ATag);
}

void TclHtmlParser::Clear() {
    // Refused during a parse, because tags that are still in use would be destroyed.
    if (FParsing)
        throw Exception("The HTML parser cannot be cleared while it parses");
    FForms.Clear();
    FLinks.Clear();
    FImages.Clear();
    FFrames.Clear();
    FTables.Clear();
    FMetaTags.Clear();
    // Tags are destroyed before the arena is reset, since they live in it.
    FTags.Clear();
    FCurrentLink = nullptr;
    FArena.Reset();
    FTitle.clear();
    FAuthor.clear();
    FDescription.clear();
    FKeywords.clear();
}

void TclHtmlParser::Parse(const std::vector<std::u16string>& AHtml) {
    std::u16string text;
    std::size_t size = 0;
    for (const std::u16string& line : AHtml)
        size += line.size() + 2;
    text.reserve(size);
    for (const std::u16string& line : AHtml) {
        text += line;
        text += u"\r\n";
    }
    Parse(std::move(text));
}

void TclHtmlParser::Parse(const std::u16string& AHtml) {
    // The check comes before Clear, so a refused call leaves the results of the running parse as
    // they are.
    CheckParseStart(AHtml.size());
    Clear();
    // Into the buffer of the last page: a parser used again keeps it.
    FHTML.assign(AHtml);
    ParseHtml();
}

void TclHtmlParser::Parse(std::u16string&& AHtml) {
    CheckParseStart(AHtml.size());
    Clear();
    FHTML = std::move(AHtml);
    ParseHtml();
}

void TclHtmlParser::CheckParseStart(std::size_t ASize) const {
    if (FParsing)
        throw Exception("The HTML parser cannot start a parse while it parses");
    // Positions are 32-bit; a longer text cannot be described.
    if (ASize > static_cast<std::size_t>(INT32_MAX) - 2)
        throw Exception("The HTML text is too long to parse");
}

void TclHtmlParser::ParseHtml() {
    // An empty page leaves everything as Clear left it, and ExtractPageInfo does not run.
    if (FHTML.empty())
        return;
    TParsingGuard guard(FParsing);
    // Filled at the first parse rather than in the constructor, where an override in a
    // derived parser would not be called yet.
    if (!FNonClosingTagsReady) {
        InitNonClosingTags(FNonClosingTags);
        FNonClosingTagsReady = true;
        for (const std::u16string& entry : FNonClosingTags) {
            // Entries are filed by length, with every length from the last slot on sharing that
            // slot, and by first unit; IsNonClosingTag tests this before comparing any names.
            if (!entry.empty() && entry[0] < 128)
                FNonClosingStarts[std::min(entry.size(), FNonClosingStarts.size() - 1)].set(entry[0]);
        }
    }
    FActiveMethod = FParseMethod;
    // The scan reads this copy, so a callback that changes FIncludeClosingTags during a parse
    // affects only the next parse.
    FActiveClosingTags = FIncludeClosingTags;
    // Result pages hold about one tag per 40 characters.
    FTags.Reserve(static_cast<int>(FHTML.size() / 32));
    FTableStackStorage.Clear();
    // TopTable sees the table stack only during Scan; the stack is set to null afterwards, also
    // after an exception.
    FTableStack = &FTableStackStorage;
    FCurrentLink = nullptr;
    FCleanText = {};
    try {
        Scan();
    } catch (...) {
        FTableStack = nullptr;
        throw;
    }
    FTableStack = nullptr;
    // Page info is read after the scan, once all tags and meta tags are in place.
    ExtractPageInfo();
}

void TclHtmlParser::Scan() {
    TclTagLexemChecker checker;
    // InitLexems may add marker pairs; the default is the single pair "<!--" and "-->".
    InitLexems(checker);
    TclHtmlTagStack& stack = FOpenElements;
    // The open elements are emptied for each scan, so closing tags can match only tags of this
    // page.
    stack.Clear();

    // Built after InitLexems and from the same markers, so its quiet characters are exactly those
    // the checker cannot move on.
    const TQuietScanner scanner(checker.Lexems(), checker.EndLexems(), FCharByChar);
    const char16_t* const s = FHTML.data();
    const std::size_t n = FHTML.size();
    std::u16string tagBuffer;
    std::u16string textBuffer;
    TGatheredText tagText(tagBuffer);
    TGatheredText pendingText(textBuffer);
    tagText.SetBase(s);
    pendingText.SetBase(s);
    bool inTag = false;
    bool closing = false;
    bool inComment = false;
    // This is the 1-based position of the "<" of the current tag.
    std::int32_t tagStart = 1;

    bool tagBreaks = false;   // whether tagText may hold a CR, LF or TAB
    // While the checker is idle, only the first characters of markers need to reach it.
    bool checkerIdle = true;  // every counter of the checker at 1
    std::size_t index = 0;    // 0-based; the position of s[index] is index + 1
    while (index < n) {
        const bool textWanted = TextWanted();
        // A comment takes precedence over a tag, and a tag over text.
        const TQuietScanner::TMode mode = inComment    ? TQuietScanner::smComment
                                          : inTag      ? TQuietScanner::smTag
                                          : textWanted ? TQuietScanner::smText
                                                       : TQuietScanner::smNoText;
        const std::size_t end = mode == TQuietScanner::smTag ? scanner.SkipInTag(s, index, n, tagBreaks)
                                                             : scanner.Skip(mode, s, index, n);
        // A quiet run is added whole: to the tag text inside a tag, to the pending text when text
        // is kept, and skipped otherwise.
        if (end > index) {
            if (mode == TQuietScanner::smTag)
                tagText.Append(index, end - index);
            else if (mode == TQuietScanner::smText)
                pendingText.Append(index, end - index);
            if (!checkerIdle) {
                // A quiet character is in no marker, so any partial match is broken.
                checker.Reset();
                checkerIdle = true;
            }
            index = end;
            if (index == n)
                break;
        }

        // The character that stopped the run goes through every rule.
        const char16_t c = s[index];
        const auto i = static_cast<std::int32_t>(index + 1);
        // A "/" right before ">" is dropped (it was taken into the tag with its run).
        if (c == u'>' && inTag && s[index - 1] == u'/' && tagText.EndsAt(index - 1))
            tagText.DropLast();
        TclCheckLexemResult r = clNone;
        // An idle checker moves only on a marker's first character; a checker partly into a marker
        // must see every marker character.
        if (checkerIdle ? scanner.StartsMarker(c) : scanner.IsMarker(c)) {
            // Most often a "<" before a name: the counters it moves, the next key (in no
            // marker) sets back to 1 before anything can match, so the checker stays idle.
            const bool settlesNext = checkerIdle && scanner.NeverMatchesAlone(c) && index + 1 < n &&
                                     !scanner.IsMarker(s[index + 1]);
            if (!settlesNext) {
                // Keys are folded, which is why MarkChars marks both cases of a letter.
                r = checker.CheckLexems(LowerAscii(c));
                checkerIdle = false;
            }
        } else if (!checkerIdle) {
            // A key outside every marker only sets the counters back to 1.
            checker.Reset();
            checkerIdle = true;
        }
        if (r == clEnterTag && !inComment) {
            // On an opening marker, the tag text since the "<", together with this character,
            // becomes a tag of its own, and comment mode starts.
            tagText.Append(index);
            tagBreaks = tagBreaks || c == 9 || c == 10 || c == 13;
            // FCleanText is set for this text before it is parsed; it stays empty when the text
            // may hold a break or lies outside the page.
            NoteCleanText(tagText.View(), tagBreaks);
            inComment = true;
            ParseTagSource(tagText.View(), stack.Top(), i, tagStart + 1);
            inTag = false;
            closing = false;
        }
        if (r == clLeaveTag) {
            inComment = false;
            if (FActiveClosingTags) {
                TclHtmlTag* top = stack.Top();
                const auto length = static_cast<std::int32_t>(checker.EndLexems()[checker.CheckedLexem()].size());
                // The closing marker takes the opening marker's tag text as its name, since
                // tagText is not cleared in comment mode. With "-->" of length 3 ending at i, its
                // position i - 2 is the first "-".
                TclHtmlTag* marker = CreateTag(tagText.View(), {}, top != nullptr ? top->Owner() : nullptr,
                                               i - length + 1);
                marker->FIsClosingTag = true;
            }
        }
        // In comment mode characters only feed the checker. The last character of the end marker
        // reaches the switch below like any other character, because inComment was cleared above.
        if (inComment) {
            ++index;
            continue;
        }

        switch (c) {
        case u'/':
            if (inTag) {
                if (index > 0 && s[index - 1] == u'<')
                    closing = true;
                else if (index + 1 < n && s[index + 1] != u'>')
                    tagText.Append(index);  // a "/" is no break
            } else if (TextWanted()) {
                pendingText.Append(index);
            }
            break;
        case u'<':
            // A "<" inside a tag is dropped and does not start a new tag.
            if (!inTag) {
                tagText.Clear();
                tagBreaks = false;
                tagStart = i;
                inTag = true;
                if (TextWanted() && !pendingText.Empty()) {
                    // This is the text's first position: text "ab" at positions 1 and 2, before a
                    // "<" at 3, gives 3 - 2 = 1.
                    CreateTextTag(pendingText.View(), stack.Top(),
                                  i - static_cast<std::int32_t>(pendingText.Length()));
                }
                pendingText.Clear();
            }
            // A "/" right after "<" marks a closing tag and is not kept. Taken here, as the
            // next character, unless it belongs to a marker and must meet the checker.
            if (index + 1 < n && s[index + 1] == u'/' && !scanner.IsMarker(u'/')) {
                closing = true;
                checker.Reset();
                checkerIdle = true;
                ++index;
            }
            break;
        case u'>':
            if (!inTag)
                break;
            if (closing) {
                const std::u16string_view name = tagText.View();
                TclHtmlTag* top = stack.Top();
                TclHtmlTag* owner = top != nullptr ? top->Owner() : nullptr;
                // Only a name that matches the top of the stack pops it: in "<b><i></b>" the top
                // "i" stays.
                if (top != nullptr && SameText(top->Name(), name)) {
                    stack.Pop();
                    // A table leaves the table stack only when its closing tag has popped it from
                    // the element stack.
                    if (!FTableStack->IsEmpty() && SameText(name, u"table"sv))
                        FTableStack->Pop();
                }
                // "</a>" ends the current link even when "a" is not on top of the stack.
                if (SameText(name, u"a"sv))
                    FCurrentLink = nullptr;
                if (FActiveClosingTags) {
                    TclHtmlTag* marker =
                        CreateTag(name, {}, owner, i - static_cast<std::int32_t>(name.size()) - 2);
                    marker->FIsClosingTag = true;
                }
            } else if (TagsWanted()) {
                const std::u16string_view text = tagText.View();
                NoteCleanText(text, tagBreaks);
                // A self-closed tag, whose "/" has already been left out, or a name in the
                // non-closing list is parsed but not pushed.
                if (s[index - 1] != u'/' && !IsNonClosingTag(text)) {
                    if (TclHtmlTag* tag = ParseTagSource(text, stack.Top(), i, tagStart + 1))
                        stack.Push(tag);
                } else {
                    TclHtmlTag* tag = ParseTagSource(text, stack.Top(), i, tagStart + 1);
                    // A self-closed "a" ends the link it has just opened.
                    if (tag != nullptr && SameText(tag->Name(), u"a"sv))
                        FCurrentLink = nullptr;
                }
            }
            inTag = false;
            closing = false;
            tagText.Clear();
            tagStart = i;
            break;
        default:
            if (inTag) {
                tagText.Append(index);
                // Only characters taken here can add breaks; runs report theirs through SkipInTag.
                tagBreaks = tagBreaks || c == 9 || c == 10 || c == 13;
            }
            else if (TextWanted())
                pendingText.Append(index);
            break;
        }
        ++index;
    }
    // Text after the last "<" and an unfinished tag are dropped.
}

TclHtmlTag* TclHtmlParser::ParseTagSource(std::u16string_view ATagText, TclHtmlTag* AOwner,
                                          std::int32_t AEndPos, std::int32_t AStartPos) {
    // An empty tag text, as for "<>", makes no tag, so nothing is pushed.
    if (ATagText.empty())
        return nullptr;
    const std::u16string_view text = StoreText(ATagText);
    const std::size_t nameLength = NameLength(text);
    // The tag's position is one past its ">", and its source is the stored text without CR, LF and
    // TAB.
    TclHtmlTag* tag = CreateTag(Slice(text, 0, nameLength), RemoveLineBreaks(text), AOwner, AEndPos + 1);
    // The tag joins the current link before CompleteParsing, so a new "a" joins the outer link, if
    // there is one, before it becomes current itself.
    if (FCurrentLink != nullptr)
        FCurrentLink->FTags.Add(tag);
    // Attribute positions count from the unit after the name. In "<a href=x>" starting at 1,
    // AStartPos 2 plus name length 1 gives 3, and the value "x" at offset 6 sits at position 9, as
    // long as the tag text has no gap.
    tag->CompleteParsing(Slice(text, nameLength, text.size() - nameLength),
                         AStartPos + static_cast<std::int32_t>(nameLength));
    return tag;
}

TclHtmlTag* TclHtmlParser::CreateTag(std::u16string_view AName, std::u16string_view AText,
                                     TclHtmlTag* AOwner, std::int32_t APos) {
    // Length and first letter settle the class of most names before any comparison.
    TclHtmlTag* tag = nullptr;
    // The key is length × 128 plus the lower-case first unit, so "TD" gives 2 × 128 + "t". An
    // empty name or a non-ASCII first unit gives 0, which makes a plain tag.
    switch (AName.empty() || AName[0] >= 128 ? 0 : AName.size() * 128 + LowerAscii(AName[0])) {
    case 1 * 128 + u'a':
        tag = NewTag<TclHtmlLink>(AName, AText, AOwner);
        break;
    case 2 * 128 + u't':
        // Keys only narrow the choice: a name such as "tx" shares its key with "tr" and then fails
        // SameText.
        if (SameText(AName, u"tr"sv))
            tag = NewTag<TclHtmlTableRow>(AName, AText, AOwner);
        else if (SameText(AName, u"td"sv) || SameText(AName, u"th"sv))
            tag = NewTag<TclHtmlTableCell>(AName, AText, AOwner);
        break;
    case 3 * 128 + u'i':
        if (SameText(AName, u"img"sv))
            tag = NewTag<TclHtmlImage>(AName, AText, AOwner);
        break;
    case 4 * 128 + u'f':
        if (SameText(AName, u"form"sv))
            tag = NewTag<TclHtmlForm>(AName, AText, AOwner);
        break;
    case 4 * 128 + u'm':
        if (SameText(AName, u"meta"sv))
            tag = NewTag<TclHtmlMetaTag>(AName, AText, AOwner);
        break;
    case 5 * 128 + u'f':
        if (SameText(AName, u"frame"sv))
            tag = NewTag<TclHtmlFrame>(AName, AText, AOwner);
        break;
    case 5 * 128 + u't':
        if (SameText(AName, u"table"sv))
            tag = NewTag<TclHtmlTable>(AName, AText, AOwner);
        break;
    case 6 * 128 + u'i':
        if (SameText(AName, u"iframe"sv))
            tag = NewTag<TclHtmlFrame>(AName, AText, AOwner);
        break;
    default:
        break;
    }
    if (tag == nullptr)
        tag = NewTag<TclHtmlTag>(AName, AText, AOwner);
    // AppendTag links the previous tag to this one as it joins FTags.
    AppendTag(tag);
    tag->FInnerTextPos = APos;
    return tag;
}

TclHtmlTag* TclHtmlParser::CreateTextTag(std::u16string_view AText, TclHtmlTag* AOwner, std::int32_t APos) {
    // A text tag has an empty name and the text as its source; it gets no attributes and joins no
    // typed list.
    TclHtmlTag* tag = NewTag<TclHtmlTag>({}, AText, AOwner);
    AppendTag(tag);
    if (FCurrentLink != nullptr)
        FCurrentLink->FTags.Add(tag);
    tag->FInnerTextPos = APos;
    const bool inCell = AddToCurrentCell(tag);
    // The tag is marked as text before DoParseTag, so handlers see it as text.
    tag->FIsText = true;
    DoParseTag(tag);
    if (inCell) {
        TclHtmlTable* top = TopTable();
        TclHtmlTableRow* row = top->Rows().Last();
        DoParseTableCellTag(top, row, row->Cells().Last(), tag);
    }
    return tag;
}

void TclHtmlParser::ParseAttributes(TclHtmlTag* ATag, std::u16string_view AAttrText, std::int32_t APos) {
    // "!DOCTYPE" is compared ignoring case, so its text is never split into attributes.
    if (AAttrText.empty() || SameText(ATag->Name(), u"!DOCTYPE"sv))
        return;
    const std::u16string_view text = StoreText(AAttrText);
    FValueBuffer.clear();
    TGatheredText value(FValueBuffer);
    value.SetBase(text.data());
    std::size_t nameStart = 0;
    std::size_t nameLength = 0;
    std::int32_t valueStart = 0;
    char16_t quoteChar = 0;
    // N means a name is open, E that an "=" followed it, V that a value is open, Q that the scan
    // is inside quotes, and W that a blank followed a name.
    bool N = false, E = false, V = false, Q = false, W = false;

    // Runs of characters that the rules treat alike are taken whole: a name is a run of
    // "other" characters, and a value grows by runs of them or by the run up to the
    // closing quote.
    const auto addToName = [&](std::size_t k, std::size_t count) {
        if (N) {
            nameLength += count;
        } else {
            nameStart = k;
            nameLength = count;
            N = true;
        }
    };
    const auto addToValue = [&](std::size_t k, std::size_t count) {
        if (V) {
            value.Append(k, count);
        } else {
            valueStart = APos + static_cast<std::int32_t>(k);
            value.Clear();
            value.Append(k, count);
            V = true;
        }
    };
    const auto name = [&] { return Slice(text, nameStart, nameLength); };
    // Names and values are slices of the stored text, except a value gathered apart.
    const auto emit = [&] { CreateAttribute(ATag, name(), StoreText(value.View()), valueStart); };
    const auto emitBare = [&] { CreateAttribute(ATag, name(), {}, 0); };
    const auto reset = [&] { N = E = V = Q = false; };

    const std::size_t size = text.size();
    // With FCharByChar every rule sees one character at a time, and the fast paths below are off.
    const bool runs = !FCharByChar;
    for (std::size_t k = 0; k < size; ++k) {
        if (runs && !(N || E || V || Q || W)) {
            // Between attributes blanks change nothing, and the usual shapes name="value"
            // and name=value, ended by a blank or the end of the text, are taken whole:
            // the rules below would emit them at that blank and be back here.
            while (k < size && ClassOf(text[k]) == ccBlank)
                ++k;
            if (k == size)
                break;
            std::size_t equals = k;
            while (equals < size && ClassOf(text[equals]) == ccOther)
                ++equals;
            // The fast path needs a name, an "=" and at least one unit after it; anything else
            // goes to the rules below.
            if (equals > k && equals + 1 < size && text[equals] == u'=') {
                const char16_t open = text[equals + 1];
                std::size_t from = 0, to = 0, next = 0;
                bool whole = false;
                if (open == u'"' || open == u'\'') {
                    from = equals + 2;
                    to = FindUnit(text.data(), from, size, open);
                    next = to + 1;
                    // A quote that never closes leaves the fast path to the rules.
                    whole = to < size;
                } else if (ClassOf(open) == ccOther) {
                    from = equals + 1;
                    to = from + 1;
                    while (to < size && ClassOf(text[to]) == ccOther)
                        ++to;
                    next = to;
                    whole = true;
                }
                // Only a blank or the end may follow: "a="b"c" goes to the rules, which make it a
                // with value b plus a bare c.
                if (whole && (next >= size || ClassOf(text[next]) == ccBlank)) {
                    const std::u16string_view attrName = Slice(text, k, equals - k);
                    if (to > from)
                        CreateAttribute(ATag, attrName, Slice(text, from, to - from),
                                        APos + static_cast<std::int32_t>(from));
                    else
                        CreateAttribute(ATag, attrName, {}, 0);
                    // The loop's ++k then steps past the blank.
                    k = next;  // the blank that ends it, or the end
                    continue;
                }
            }
        }
        if (Q && runs) {
            // Inside quotes everything but the opening quote character joins the value.
            const std::size_t end = FindUnit(text.data(), k, size, quoteChar);
            if (end > k)
                addToValue(k, end - k);
            // An unclosed quote makes the rest of the text, if there is any, the value, which is
            // emitted after the loop.
            if (end == size)
                break;
            k = end;
        }
        const char16_t c = text[k];
        switch (ClassOf(c)) {
        case ccBlank:
            // A blank is kept inside quotes, ends an open value, and after a name sets W, so "a b"
            // gives two bare attributes while "a =b" still gives a with value b.
            if (Q) {
                addToValue(k, 1);
            } else if (V) {
                emit();
                reset();
            } else if (N) {
                W = true;
            }
            break;
        case ccOther: {
            std::size_t end = k + 1;
            // A run of other characters is taken in one step unless FCharByChar asks for one
            // character at a time.
            while (runs && end < size && ClassOf(text[end]) == ccOther)
                ++end;
            if (W) {
                emitBare();
                reset();
                addToName(k, end - k);
            } else if (E) {
                addToValue(k, end - k);
            } else if (V) {
                emit();
                reset();
                addToName(k, end - k);
            } else {
                addToName(k, end - k);
            }
            W = false;
            k = end - 1;
            break;
        }
        case ccEquals:
            // An "=" inside a value is kept, so "a=b=c" gives the value "b=c". An "=" with no name
            // before it sets E to false, so "=x" gives a bare x.
            if (Q || V) {
                addToValue(k, 1);
            } else {
                E = N;
                N = false;
                V = false;
            }
            W = false;
            break;
        case ccQuote:
            // A quote opens a value only after "=". A quote of the other kind inside is kept, and
            // empty quotes give a bare attribute.
            if (E && Q) {
                if (c == quoteChar) {
                    if (!V)
                        emitBare();
                    Q = false;
                    E = false;
                } else {
                    addToValue(k, 1);
                }
            } else if (E) {
                quoteChar = c;
                Q = true;
            } else {
                // A quote anywhere else drops the name read so far: a"b" gives no attribute at
                // all.
                reset();
            }
            W = false;
            break;
        }
    }
    // A value or name still open at the end is emitted.
    if (V)
        emit();
    else if (N)
        emitBare();
}

TclHtmlAttribute* TclHtmlParser::CreateAttribute(TclHtmlTag* ATag, std::u16string_view AName,
                                                 std::u16string_view AValue, std::int32_t APos) {
    void* memory = FArena.Allocate(sizeof(TclHtmlAttribute), alignof(TclHtmlAttribute));
    // Placed in the arena and never freed one at a time; ClearAttributes runs the destructor, and
    // the arena's Reset takes back the memory.
    auto* attribute = ::new (memory) TclHtmlAttribute(AName, AValue);
    attribute->FInnerTextPos = APos;
    ATag->AddAttribute(attribute);
    DoParseAttribute(ATag, attribute);
    return attribute;
}

void TclHtmlParser::InitLexems(TclTagLexemChecker& AChecker) { AChecker.AddLexem(u"<!--", u"-->"); }

void TclHtmlParser::InitNonClosingTags(std::vector<std::u16string>& AList) {
    // Entries are lower case, because IsNonClosingTag folds only the name's units before
    // comparing.
    for (const char16_t* name :
         {u"br", u"input", u"select", u"textarea", u"frame", u"iframe", u"img", u"!doctype", u"link"})
        AList.emplace_back(name);
}

bool TclHtmlParser::IsNonClosingTag(std::u16string_view ATagText) const {
    if (ATagText.empty())
        return true;
    std::u16string_view name = Slice(ATagText, 0, NameLength(ATagText));
    // Units up to a space other than the blanks NameLength stops at, such as a form feed, can be
    // part of the name and are trimmed here.
    while (!name.empty() && name.front() <= u' ')
        name.remove_prefix(1);
    while (!name.empty() && name.back() <= u' ')
        name.remove_suffix(1);
    // Most names share no length and first letter with any entry.
    if (!name.empty() && LowerAscii(name[0]) < 128 &&
        !FNonClosingStarts[std::min(name.size(), FNonClosingStarts.size() - 1)].test(LowerAscii(name[0])))
        return false;
    for (const std::u16string& entry : FNonClosingTags) {
        if (entry.size() != name.size())
            continue;
        std::size_t k = 0;
        while (k < name.size() && LowerAscii(name[k]) == entry[k])
            ++k;
        if (k == name.size())
            return true;
    }
    return false;
}

std::u16string_view TclHtmlParser::StoreTextApart(std::u16string_view AText) {
    if (AText.empty())
        return {};
    // Text in the current arena block, up to the allocation pointer, already lives until the next
    // Reset, so it is returned as it is.
    if (FArena.HoldsRecent(AText))
        return AText;
    return FArena.CopyText(AText);
}

void TclHtmlParser::NoteCleanText(std::u16string_view AText, bool AMayHoldBreaks) {
    // Only a range of HTML() is noted: it cannot change or be reused while the scan runs.
    const auto at = reinterpret_cast<std::uintptr_t>(AText.data());
    const auto begin = reinterpret_cast<std::uintptr_t>(FHTML.data());
    const bool inHtml = !AText.empty() && at >= begin &&
                        at + AText.size() * sizeof(char16_t) <= begin + FHTML.size() * sizeof(char16_t);
    // A range of a spilled buffer, or a range that may hold a break, leaves FCleanText empty.
    FCleanText = AMayHoldBreaks || !inHtml ? std::u16string_view() : AText;
}

std::u16string_view TclHtmlParser::RemoveLineBreaksApart(std::u16string_view AText) {
    const auto isBreak = [](char16_t c) { return c == 13 || c == 10 || c == 9; };
    if (!HasLineBreak(AText))
        return AText;
    // Room for the whole text is taken and only the kept units are used: "a\r\nb" keeps 2 of 4.
    auto* out = static_cast<char16_t*>(FArena.Allocate(AText.size() * sizeof(char16_t), alignof(char16_t)));
    std::size_t length = 0;
    for (const char16_t c : AText) {
        if (!isBreak(c))
            out[length++] = c;
    }
    return {out, length};
}

void TclHtmlParser::AppendTag(TclHtmlTag* ATag) {
    if (TclHtmlTag* last = FTags.Last())
        last->FNextTag = ATag;
    FTags.Add(ATag);
}

TclHtmlTable* TclHtmlParser::TopTable() const {
    if (FTableStack == nullptr || FTableStack->IsEmpty())
        return nullptr;
    // The stack holds only tables, pushed by TclHtmlTable::AddToCollections.
    return static_cast<TclHtmlTable*>(FTableStack->Top());
}

TclHtmlTableCell* TclHtmlParser::CurrentCell() const {
    const TclHtmlTable* table = TopTable();
    if (table == nullptr)
        return nullptr;
    const TclHtmlTableRow* row = table->FRows.Last();
    // The current cell is the last cell of the last row of the innermost open table, and it stays
    // current until a newer row, cell or table changes that.
    return row != nullptr ? row->Cells().Last() : nullptr;
}

bool TclHtmlParser::AddToCurrentCell(TclHtmlTag* ATag) {
    TclHtmlTableCell* cell = CurrentCell();
    if (cell == nullptr)
        return false;
    cell->FTags.Add(ATag);
    return true;
}

void TclHtmlParser::AddFormControl(TclHtmlTag* AControl, TclHtmlTag* AStart) {
    // Owners are walked outward from AStart to the first form; a control outside every form joins
    // no form and fires no handler.
    for (TclHtmlTag* tag = AStart; tag != nullptr; tag = tag->Owner()) {
        if (tag->FKind == TclHtmlForm::Kind) {
            auto* form = static_cast<TclHtmlForm*>(tag);
            form->FControls.Add(AControl);
            DoParseFormControl(form, AControl);
            return;
        }
    }
}

void TclHtmlParser::ExtractPageInfo() {
    if (const TclHtmlTag* title = FTags.TagByName(u"title"sv, nullptr)) {
        // Only a text tag right after the first "title" tag counts, so for "<title></title>" the
        // title stays empty.
        const TclHtmlTag* next = title->NextTag();
        if (next != nullptr && next->IsText())
            FTitle = next->Text();
    }
    const auto metaContent = [this](std::u16string_view name, std::u16string& target) {
        for (const TclHtmlTag* tag : FMetaTags) {
            // The first meta tag whose name attribute matches, ignoring case, wins; later ones are
            // not read.
            if (SameText(tag->Name(), u"meta"sv) && SameText(tag->AttributeValue(u"name"sv), name)) {
                target = tag->AttributeValue(u"content"sv);
                return;
            }
        }
    };
    metaContent(u"author", FAuthor);
    metaContent(u"description", FDescription);
    metaContent(u"keywords", FKeywords);
}
