/*
 * Reads, writes and reorders the recent-search keywords. ReadSearchHistory and the TSearchHistory
 * constructor both drop empty and repeated keywords, and the constructor also caps the count at
 * SearchHistoryLimit. A list read from the file can therefore be passed to the constructor,
 * changed with Add and written back with WriteSearchHistory.
 */
#include "settings/SearchHistory.h"

#include "common/Base64.h"
#include "platform/Files.h"
#include "platform/IniFile.h"
#include "platform/OwnerOnlyFile.h"
#include "platform/TextCodec.h"

#include <algorithm>

namespace {

constexpr const char* Section = "History";

// Index 0 is key "1", so the newest keyword sits at the lowest key.
std::string KeyName(std::size_t index) { return std::to_string(index + 1); }

// Every character up to U+0020 counts, control characters included.
std::u16string_view TrimControls(std::u16string_view text) {
    while (!text.empty() && text.front() <= u' ') text.remove_prefix(1);
    while (!text.empty() && text.back() <= u' ') text.remove_suffix(1);
    return text;
}

bool Contains(const std::vector<std::u16string>& keywords, std::u16string_view keyword) {
    return std::any_of(keywords.begin(), keywords.end(),
                       [keyword](const std::u16string& known) { return SameTextAscii(known, keyword); });
}

}  // namespace

std::string SearchHistoryFileName() { return GetExeDir() + "config.xml"; }

std::vector<std::u16string> ReadSearchHistory(const std::string& fileName) {
    const TIniFile ini(fileName);
    std::vector<std::u16string> keywords;
    for (std::size_t i = 0; i < SearchHistoryLimit; ++i) {
        // A missing key reads as "" and decodes to an empty keyword, which is skipped.
        const std::u16string keyword = AnsiToUnicode(Base64Decode(ini.ReadString(Section, KeyName(i), "")));
        if (!keyword.empty() && !Contains(keywords, keyword)) keywords.push_back(keyword);
    }
    return keywords;
}

void WriteSearchHistory(const std::string& fileName, const std::vector<std::u16string>& keywords) {
    // The file's mode is settled before the IniFile opens it, so nothing is written when that
    // fails.
    if (!RestrictFileToOwner(fileName)) throw EIniFileException("Unable to write to " + fileName);
    TIniFile ini(fileName);
    for (std::size_t i = 0; i < SearchHistoryLimit; ++i) {
        const std::string key = KeyName(i);
        const std::string stored = ini.ReadString(Section, key, "");
        // Positions past the end of the list get an empty value, which clears a key left over from
        // a longer history.
        const std::string value = i < keywords.size() ? Base64Encode(UnicodeToAnsi(keywords[i])) : std::string();
        // Each write replaces the whole file: only the keys that change are written.
        if (stored != value) ini.WriteString(Section, key, value);
    }
}

TSearchHistory::TSearchHistory(std::vector<std::u16string> keywords) {
    for (std::u16string& keyword : keywords) {
        if (FKeywords.size() == SearchHistoryLimit) break;
        if (!keyword.empty() && !Contains(FKeywords, keyword)) FKeywords.push_back(std::move(keyword));
    }
}

bool TSearchHistory::Add(std::u16string_view typed) {
    const std::u16string_view keyword = TrimControls(typed);
    if (keyword.empty()) return false;
    // Removing first and inserting afterwards keeps the list free of repeats, so a re-added
    // keyword moves to the top instead of appearing twice.
    std::erase_if(FKeywords, [keyword](const std::u16string& known) { return SameTextAscii(known, keyword); });
    FKeywords.insert(FKeywords.begin(), std::u16string(keyword));
    if (FKeywords.size() > SearchHistoryLimit) FKeywords.resize(SearchHistoryLimit);
    return true;
}
