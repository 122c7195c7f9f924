// The recent searches: the order rule of the list, and section "History" of
// config.xml beside the remembered login, which stays as it was byte for byte.
#include "settings/SearchHistory.h"

#include "login/LoginConfig.h"
#include "platform/IniFile.h"

#include "../common/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using TKeywords = std::vector<std::u16string>;

// SetUp switches to a UTF-8 locale so the ANSI conversion of keywords yields UTF-8 bytes, and
// TearDown returns to "C". Mode keeps only the permission bits of config.xml.
class SearchHistoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
    }
    void TearDown() override { std::setlocale(LC_ALL, "C"); }
    std::string ReadRaw() const { return ReadWholeFile(File); }
    mode_t Mode() const {
        struct stat info {};
        EXPECT_EQ(stat(File.c_str(), &info), 0);
        return info.st_mode & 07777;
    }

    // Declared before Folder and File, so the temporary folder exists before they read its path.
    const TTempFolder Scratch;
    const std::string Folder = Scratch.Path();
    const std::string File = Folder + "config.xml";
};

// Lists from `to` down to `from`, newest first. For example, Numbered(1, 10) gives "keyword K"
// down to "keyword B".
TKeywords Numbered(int from, int to) {
    TKeywords keywords;
    for (int i = to; i >= from; --i) keywords.push_back(u"keyword " + std::u16string(1, static_cast<char16_t>(u'A' + i)));
    return keywords;
}

TEST(SearchHistory, ElevenKeywordsKeepTheLastTenNewestFirst) {
    TSearchHistory history;
    for (int i = 0; i <= 10; ++i)
        EXPECT_TRUE(history.Add(u"keyword " + std::u16string(1, static_cast<char16_t>(u'A' + i))));
    EXPECT_EQ(history.Keywords(), Numbered(1, 10));   // "keyword A" fell off
}

TEST(SearchHistory, ARepeatedKeywordMovesToTheTopWithTheSpellingTypedLast) {
    TSearchHistory history;
    // The blanks around "  Ubuntu " are trimmed before it is stored. A repeat matched without
    // ASCII case moves to the top with its new spelling, so the list stays at four.
    for (const char16_t* keyword : {u"avatar", u"权力的游戏", u"  Ubuntu ", u"阿凡达"}) history.Add(keyword);
    EXPECT_EQ(history.Keywords(), (TKeywords{u"阿凡达", u"Ubuntu", u"权力的游戏", u"avatar"}));
    history.Add(u"权力的游戏");
    history.Add(u"AVATAR");
    EXPECT_EQ(history.Keywords(), (TKeywords{u"AVATAR", u"权力的游戏", u"阿凡达", u"Ubuntu"}));
    // Letters beyond ASCII are not folded: a different search.
    history.Add(u"ÄBC");
    history.Add(u"äbc");
    EXPECT_EQ(history.Keywords().size(), 6u);
}

TEST(SearchHistory, AKeywordOfBlanksIsNoSearch) {
    TSearchHistory history({u"kept"});
    // Add reports false for an empty or all-blank keyword and leaves the list unchanged.
    EXPECT_FALSE(history.Add(u""));
    EXPECT_FALSE(history.Add(u" \t\r\n"));
    EXPECT_EQ(history.Keywords(), (TKeywords{u"kept"}));
}

TEST_F(SearchHistoryTest, PersistedAndReadBack) {
    // With no file yet, reading gives an empty list instead of failing.
    EXPECT_TRUE(ReadSearchHistory(File).empty());   // no file yet
    TSearchHistory history;
    // Eleven keywords plus one more leave ten in the list, so key "11" is never written.
    for (int i = 0; i <= 10; ++i) history.Add(u"keyword " + std::u16string(1, static_cast<char16_t>(u'A' + i)));
    history.Add(u"权力的游戏 第1季");
    WriteSearchHistory(File, history.Keywords());
    EXPECT_EQ(ReadSearchHistory(File), history.Keywords());
    EXPECT_EQ(Mode(), 0600u);

    // Base64 of the ANSI (here UTF-8) bytes, newest under "1".
    const TIniFile ini(File);
    EXPECT_EQ(ini.ReadString("History", "1", ""), "5p2D5Yqb55qE5ri45oiPIOesrDHlraM=");
    EXPECT_EQ(ini.ReadString("History", "2", ""), "a2V5d29yZCBL");   // "keyword K"
    EXPECT_EQ(ini.ReadString("History", "11", "none"), "none");
}

TEST_F(SearchHistoryTest, AShorterListEmptiesTheKeysBehindIt) {
    WriteSearchHistory(File, {u"a", u"b", u"c"});
    WriteSearchHistory(File, {u"c"});
    // The shorter write leaves keys 2 and 3 with empty values instead of deleting them, and
    // reading skips those empty values.
    EXPECT_EQ(ReadRaw(), "[History]\r\n1=Yw==\r\n2=\r\n3=\r\n");
    EXPECT_EQ(ReadSearchHistory(File), (TKeywords{u"c"}));
}

TEST_F(SearchHistoryTest, EmptyKeysAndRepeatsInTheFileAreSkipped) {
    // Four non-empty values give three keywords because one repeats an earlier one. Key 10 still
    // counts after the gap from 5 to 9.
    std::ofstream(File, std::ios::binary) << "[History]\r\n1=YQ==\r\n2=\r\n3=QQ==\r\n4=Yg==\r\n10=Yw==\r\n";
    EXPECT_EQ(ReadSearchHistory(File), (TKeywords{u"a", u"b", u"c"}));
}

TEST_F(SearchHistoryTest, TheRememberedLoginStaysByteForByte) {
    // The login is written first, so its section "LC" starts the file and the twelve history
    // writes below must append after it without changing its bytes.
    WriteLoginConfig(File, {u"demo", u"demo123", true});
    const std::string login = ReadRaw();
    TSearchHistory history;
    for (int i = 0; i < 12; ++i) {
        history.Add(u"search " + std::u16string(1, static_cast<char16_t>(u'a' + i)));
        WriteSearchHistory(File, history.Keywords());
    }
    const std::string after = ReadRaw();
    ASSERT_GE(after.size(), login.size());
    EXPECT_EQ(after.substr(0, login.size()), login);   // section "LC" first, untouched
    EXPECT_EQ(after.substr(login.size(), 11), "[History]\r\n");
    const TLoginConfig read = ReadLoginConfig(File);
    EXPECT_EQ(read.LoginName, u"demo");
    EXPECT_EQ(read.LoginPassword, u"demo123");

    // The login saved again after the history: "LC" rewritten in place, "History" kept.
    WriteLoginConfig(File, {u"demo", u"demo123", true});
    EXPECT_EQ(ReadRaw(), after);
    EXPECT_EQ(ReadSearchHistory(File), history.Keywords());
}

TEST_F(SearchHistoryTest, AFileOthersCouldReadIsNarrowedBeforeWriting) {
    // A file readable by others keeps its other section, gets "History" appended, and is narrowed
    // to 0600.
    std::ofstream(File, std::ios::binary) << "[Other]\r\nx=1\r\n";
    ASSERT_EQ(chmod(File.c_str(), 0644), 0);
    WriteSearchHistory(File, {u"x"});
    EXPECT_EQ(Mode(), 0600u);
    EXPECT_EQ(ReadRaw(), "[Other]\r\nx=1\r\n[History]\r\n1=eA==\r\n");
}

TEST_F(SearchHistoryTest, AnUnwritableFileRaises) {
    const std::string folderAsFile = Folder + "sub";
    // A folder at the file's path cannot be written, and WriteSearchHistory throws
    // EIniFileException.
    std::filesystem::create_directory(folderAsFile);
    EXPECT_THROW(WriteSearchHistory(folderAsFile, {u"x"}), EIniFileException);
}

}  // namespace
