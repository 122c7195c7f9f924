/*
 * Tests TDemoCatalogue. Two catalogues built independently must hold the same items in the same
 * order, with ids counting from 1. The items must mix file kinds, name languages and linked
 * states, and their size texts must be both accepted and refused by the client's PCRE2 size
 * pattern. Search and Find are checked for letter folding and for empty and out-of-range input.
 * TSizePattern compiles the pattern once with PCRE2_UTF and reuses one match block for every call.
 */
#include "DemoCatalogue.h"

#include <gtest/gtest.h>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <regex>

namespace {

// The client's size pattern, compiled the way the client compiles it.
class TSizePattern {
public:
    TSizePattern()
    {
        // The pattern needs the label, then a number in one of three forms, then one whitespace
        // character, then letters. "700 MB" passes, while "700MB" fails for lack of the blank.
        const char* pattern = "文件大小：((\\d+\\,\\d+\\.\\d+)|(\\d+\\.\\d+)|(\\d+))\\s[a-z,A-Z]+";
        int error = 0;
        PCRE2_SIZE offset = 0;
        // The error code and offset are filled in by PCRE2 but not checked here.
        FCode = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED, PCRE2_UTF, &error,
                              &offset, nullptr);
        FMatch = pcre2_match_data_create_from_pattern(FCode, nullptr);
    }
    ~TSizePattern()
    {
        pcre2_match_data_free(FMatch);
        pcre2_code_free(FCode);
    }
    bool Accepts(const std::string& sizeText) const
    {
        // The label is prepended because the pattern requires it before the number.
        const std::string text = "文件大小：" + sizeText;
        // pcre2_match returns a positive count of captured groups on a match and a negative code
        // otherwise, so "> 0" means accepted.
        return pcre2_match(FCode, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0, FMatch, nullptr) > 0;
    }

private:
    pcre2_code* FCode = nullptr;
    pcre2_match_data* FMatch = nullptr;
};

// Returns the lower-cased text after the last dot, or "" when there is none. For example,
// "Film.MKV" gives "mkv".
std::string Extension(const std::string& name)
{
    const auto dot = name.rfind('.');
    if (dot == std::string::npos) return "";
    std::string extension = name.substr(dot + 1);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

} // namespace

TEST(DemoCatalogue, IsLargeAndTheSameAtEveryStart)
{
    const TDemoCatalogue first;
    const TDemoCatalogue second;
    ASSERT_GE(first.Items().size(), 2000u);
    ASSERT_EQ(first.Items().size(), second.Items().size());
    for (std::size_t i = 0; i < first.Items().size(); ++i) {
        const auto& a = first.Items()[i];
        const auto& b = second.Items()[i];
        // Ids must be consecutive and 1-based, matching each item's position plus one.
        ASSERT_EQ(a.Id, static_cast<int>(i) + 1);
        ASSERT_EQ(a.FileName, b.FileName);
        ASSERT_EQ(a.SizeText, b.SizeText);
        ASSERT_EQ(a.Hash, b.Hash);
        ASSERT_EQ(a.Linked, b.Linked);
    }
}

TEST(DemoCatalogue, HoldsTheVarietyARealSiteHas)
{
    const TDemoCatalogue catalogue;
    const TSizePattern pattern;
    const std::regex hash("[0-9A-F]{32}");
    std::set<std::string> kinds;
    int accepted = 0, refused = 0, unlinked = 0, chinese = 0, english = 0;
    for (const auto& item : catalogue.Items()) {
        const std::string extension = Extension(item.FileName);
        if (extension.empty()) kinds.insert("none");
        else if (std::set<std::string>{"avi", "rmvb", "mkv", "mp4", "wmv", "rm", "mpg", "ts", "mov"}.count(extension)) kinds.insert("video");
        else if (std::set<std::string>{"mp3", "flac", "ape", "wma", "m4a", "ogg"}.count(extension)) kinds.insert("audio");
        else kinds.insert("other");
        (pattern.Accepts(item.SizeText) ? accepted : refused)++;
        unlinked += item.Linked ? 0 : 1;
        (static_cast<unsigned char>(item.FileName[0]) >= 0x80 ? chinese : english)++;
        ASSERT_TRUE(std::regex_match(item.Hash, hash)) << item.Hash;
        // The names go into ed2k links and markup unescaped.
        ASSERT_EQ(item.FileName.find_first_of("|\"<>&"), std::string::npos) << item.FileName;
        // The link is assembled from the name, the size in bytes and the hash, between "|"
        // separators. This is why the names may not contain "|".
        ASSERT_EQ(item.Ed2kLink(), "ed2k://|file|" + item.FileName + "|" + std::to_string(item.SizeBytes) + "|" + item.Hash + "|/");
    }
    EXPECT_EQ(kinds, (std::set<std::string>{"audio", "none", "other", "video"}));
    EXPECT_GT(accepted, 1500);
    EXPECT_GT(refused, 50);
    EXPECT_GT(unlinked, 10);
    EXPECT_GT(chinese, 500);
    EXPECT_GT(english, 200);
}

TEST(DemoCatalogue, SizeTextsComeInEveryFormThePatternKnows)
{
    const TDemoCatalogue catalogue;
    const std::regex comma(R"(\d+,\d+\.\d+ [A-Z]+)"), point(R"(\d+\.\d+ [A-Z]+)"), whole(R"(\d+ [A-Z]+)"),
        glued(R"(\d+[A-Z]+)");
    int counts[4] = {};
    for (const auto& item : catalogue.Items()) {
        if (std::regex_match(item.SizeText, comma)) ++counts[0];
        if (std::regex_match(item.SizeText, point)) ++counts[1];
        if (std::regex_match(item.SizeText, whole)) ++counts[2];
        if (std::regex_match(item.SizeText, glued)) ++counts[3];
    }
    // Each of the four size forms must occur more than ten times. The glued form is the one the
    // client pattern refuses.
    for (const int count : counts) EXPECT_GT(count, 10);
}

TEST(DemoCatalogue, SearchesSubstringsWithAsciiLettersFolded)
{
    const TDemoCatalogue catalogue;
    const auto films = catalogue.Search("电影");
    EXPECT_GT(films.size(), 100u);
    for (const auto* item : films) EXPECT_NE(item->FileName.find("电影"), std::string::npos);
    // Folding ASCII letters makes upper and lower case queries find the same items.
    EXPECT_EQ(catalogue.Search("THE PAPER BOATS").size(), catalogue.Search("the paper boats").size());
    EXPECT_FALSE(catalogue.Search("the paper boats").empty());
    EXPECT_TRUE(catalogue.Search("zzqqxx").empty());
    // An empty keyword matches every item.
    EXPECT_EQ(catalogue.Search("").size(), catalogue.Items().size());
    // Ids 0 and count+1 lie just outside the 1-based range, so Find returns null for both.
    EXPECT_EQ(catalogue.Find(0), nullptr);
    EXPECT_EQ(catalogue.Find(static_cast<int>(catalogue.Items().size()) + 1), nullptr);
    ASSERT_NE(catalogue.Find(7), nullptr);
    EXPECT_EQ(catalogue.Find(7)->Id, 7);
}
