#pragma once
// The recent searches: the last ten distinct keywords, newest first, kept in
// "config.xml" beside the executable (the file of the remembered login) under a
// section of their own, "History", keys "1" (newest) to "10", each Base64 of the
// keyword's ANSI bytes as the credentials are stored. The login's section "LC" is
// never read or written here.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

constexpr std::size_t SearchHistoryLimit = 10;

// <executable folder>config.xml
std::string SearchHistoryFileName();

// Keys "1" to "10" in order; empty values and repeats (of an earlier key) are skipped.
// A missing file reads as an empty history.
std::vector<std::u16string> ReadSearchHistory(const std::string& fileName);

// Writes the keywords (at most ten) to keys "1" onwards and empties a later key that
// still holds a keyword; keys whose value is already right are left alone. The file is
// made mode 0600 first (created so, or narrowed). Raises EIniFileException "Unable to
// write to <file name>" when the file cannot be written.
void WriteSearchHistory(const std::string& fileName, const std::vector<std::u16string>& keywords);

// The list in memory with the rule of its order.
class TSearchHistory {
public:
    TSearchHistory() = default;
    explicit TSearchHistory(std::vector<std::u16string> keywords);

    const std::vector<std::u16string>& Keywords() const { return FKeywords; }

    // Puts the keyword (trimmed of characters up to U+0020, as a search takes it) on
    // top. An earlier entry that differs only in the case of ASCII letters is the same
    // search and goes; the spelling typed last is kept. The eleventh keyword falls off
    // the end. False (and nothing changes) for a keyword that is empty once trimmed.
    bool Add(std::u16string_view keyword);

private:
    std::vector<std::u16string> FKeywords;
};
