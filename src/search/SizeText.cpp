#include "search/SizeText.h"

#include <array>
#include <cstddef>

namespace {

constexpr std::u16string_view SizeLabel = u"文件大小";

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

char16_t UpperAscii(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

// The pages put an ASCII blank, an ideographic blank or a no-break space between a
// number and its unit, or nothing at all.
bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\u3000' || c == u'\u00A0'; }

// The factor of a unit, 0 when the letters are not a unit.
double UnitFactor(std::u16string_view letters) {
    static constexpr std::array<std::u16string_view, 5> Units = {u"B", u"KB", u"MB", u"GB", u"TB"};
    double factor = 1.0;
    for (std::u16string_view unit : Units) {
        if (letters.size() == unit.size()) {
            bool same = true;
            for (std::size_t i = 0; i < unit.size(); ++i) same = same && UpperAscii(letters[i]) == unit[i];
            if (same) return factor;
        }
        factor *= 1024.0;
    }
    return 0.0;
}

}  // namespace

std::optional<double> ReadSizeBytes(std::u16string_view text) {
    std::size_t pos = text.find(SizeLabel);
    pos = pos == std::u16string_view::npos ? 0 : pos + SizeLabel.size();
    while (pos < text.size() && !IsDigit(text[pos])) ++pos;
    if (pos == text.size()) return std::nullopt;

    // Digits with thousands separators, then an optional fraction.
    double value = 0.0;
    while (pos < text.size() &&
           (IsDigit(text[pos]) || (text[pos] == u',' && pos + 1 < text.size() && IsDigit(text[pos + 1])))) {
        if (text[pos] != u',') value = value * 10.0 + (text[pos] - u'0');
        ++pos;
    }
    if (pos + 1 < text.size() && text[pos] == u'.' && IsDigit(text[pos + 1])) {
        double scale = 0.1;
        for (++pos; pos < text.size() && IsDigit(text[pos]); ++pos, scale /= 10.0) value += (text[pos] - u'0') * scale;
    }

    while (pos < text.size() && IsBlank(text[pos])) ++pos;
    const std::size_t unitStart = pos;
    while (pos < text.size() && IsAsciiLetter(text[pos])) ++pos;
    const double factor = UnitFactor(text.substr(unitStart, pos - unitStart));
    if (factor == 0.0) return std::nullopt;
    return value * factor;
}
