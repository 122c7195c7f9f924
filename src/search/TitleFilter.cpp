/*
 * Splits the typed filter text into words with ASCII letters lowered, and passes a title only when
 * every word occurs in it, with the title's letters folded the same way during the search.
 */
#include "search/TitleFilter.h"

#include <algorithm>

namespace {

// Blanks as typed on either keyboard: the ASCII ones and the ideographic blank of a
// Chinese input method.
bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\u3000' || c == u'\u00A0';
}

char16_t LowerAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

bool SameFolded(char16_t folded, char16_t c) { return folded == LowerAscii(c); }

}  // namespace

TTitleFilter::TTitleFilter(std::u16string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && IsBlank(text[pos])) ++pos;
        const std::size_t start = pos;
        while (pos < text.size() && !IsBlank(text[pos])) ++pos;
        // Blanks at the end leave an empty run; skipping it keeps empty words out, so text of
        // blanks alone builds an empty filter.
        if (pos == start) continue;
        std::u16string word(text.substr(start, pos - start));
        std::transform(word.begin(), word.end(), word.begin(), LowerAscii);
        FWords.push_back(std::move(word));
    }
}

bool TTitleFilter::Matches(std::u16string_view title) const {
    return std::all_of(FWords.begin(), FWords.end(), [title](const std::u16string& word) {
        // Only the title side is folded here, because the words were lowered when the filter was
        // built: typed "Ab" finds "xAB".
        return std::search(title.begin(), title.end(), word.begin(), word.end(),
                           [](char16_t c, char16_t folded) { return SameFolded(folded, c); }) != title.end();
    });
}
