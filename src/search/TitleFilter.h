#pragma once
// The text filter of the result list: the words typed (separated by blanks) must all
// occur in a title. ASCII letters match in either case; every other character only as
// typed, so "Ｍ" and "m" or "電" and "电" stay different.
#include <string>
#include <string_view>
#include <vector>

class TTitleFilter {
public:
    TTitleFilter() = default;
    explicit TTitleFilter(std::u16string_view text);

    // No words: every title passes.
    bool IsEmpty() const { return FWords.empty(); }
    bool Matches(std::u16string_view title) const;
    // The same words in the same order.
    bool operator==(const TTitleFilter&) const = default;

private:
    std::vector<std::u16string> FWords;   // ASCII letters lowered
};
