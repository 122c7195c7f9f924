/*
 * Tests log writing. LogFilePath builds base + "Log/<day>/<name>_<day> <hh-mm>.log" from local
 * time, and WriteLogLineAt appends one line ending in CR LF to that file. WriteLogLine does the
 * same in the executable's folder and also hands each cleaned line to a listener set with
 * SetLogLineListener, if one is set. Passing null to SetLogLineListener stops the listener from
 * being called.
 */
#include "common/FunLib.h"
#include "TempFolder.h"

#include "platform/Files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {
// tm_isdst = -1 lets mktime decide whether daylight saving applies, so the hour passed in is the
// hour that shows in the file path.
std::chrono::system_clock::time_point LocalMoment(int year, int month, int day, int hour, int minute,
                                                  int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&t));
}

// Counts only regular files, at any depth, so the tests can show that no extra log file was
// created.
std::size_t FilesBelow(const std::string& folder) {
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        count += entry.is_regular_file() ? 1 : 0;
    return count;
}
}  // namespace

TEST(WriteLogLine, PathHasDayFolderAndMinuteFile) {
    EXPECT_EQ(LogFilePath("/base/", LocalMoment(2026, 3, 4, 5, 6, 7), u"E1"),
              "/base/Log/2026-03-04/E1_2026-03-04 05-06.log");
    EXPECT_EQ(LogFilePath("/base/", LocalMoment(2026, 12, 31, 23, 59, 59), u"升级"),
              "/base/Log/2026-12-31/升级_2026-12-31 23-59.log");
}

TEST(WriteLogLine, SameMinuteAppendsToOneFile) {
    TTempFolder folder;
    WriteLogLineAt(folder.Path(), LocalMoment(2026, 3, 4, 5, 6, 0), u"E1", "first");
    // Bytes at or above 0x80 pass through unchanged.
    WriteLogLineAt(folder.Path(), LocalMoment(2026, 3, 4, 5, 6, 59), u"E1", "second \xB4\xED");
    EXPECT_EQ(ReadWholeFile(folder.Path() + "Log/2026-03-04/E1_2026-03-04 05-06.log"),
              "first\r\nsecond \xB4\xED\r\n");
    EXPECT_EQ(FilesBelow(folder.Path()), 1u);
}

TEST(WriteLogLine, DifferentMinutesAndNamesWriteDifferentFiles) {
    TTempFolder folder;
    // 23:59:59 and 00:00:00 the next day go into different day folders. An empty line still writes
    // its CR LF.
    WriteLogLineAt(folder.Path(), LocalMoment(2026, 3, 4, 23, 59, 59), u"E1", "one");
    WriteLogLineAt(folder.Path(), LocalMoment(2026, 3, 5, 0, 0, 0), u"E1", "two");
    WriteLogLineAt(folder.Path(), LocalMoment(2026, 3, 5, 0, 0, 1), u"E2", "");
    EXPECT_EQ(ReadWholeFile(folder.Path() + "Log/2026-03-04/E1_2026-03-04 23-59.log"), "one\r\n");
    EXPECT_EQ(ReadWholeFile(folder.Path() + "Log/2026-03-05/E1_2026-03-05 00-00.log"), "two\r\n");
    EXPECT_EQ(ReadWholeFile(folder.Path() + "Log/2026-03-05/E2_2026-03-05 00-00.log"), "\r\n");
    EXPECT_EQ(FilesBelow(folder.Path()), 3u);
}

// Text from a server ends up in log lines: it must not be able to start lines of its own.
TEST(WriteLogLine, ControlCharactersStayOnTheLine) {
    TTempFolder folder;
    const auto moment = LocalMoment(2026, 3, 4, 5, 6, 0);
    // CR, LF, 0x01, ESC, tab and DEL each become a single blank, so "\r" and "\n" cannot start a
    // line of their own. With the blank already in the text, this gives the five blanks after
    // "more".
    WriteLogLineAt(folder.Path(), moment, u"E1", "Not\rFORGED-LINE\nE1 more\x01\x1b\t\x7f \xB4\xED");
    WriteLogLineAt(folder.Path(), moment, u"E1", "next");
    EXPECT_EQ(ReadWholeFile(folder.Path() + "Log/2026-03-04/E1_2026-03-04 05-06.log"),
              "Not FORGED-LINE E1 more     \xB4\xED\r\nnext\r\n");
}

TEST(WriteLogLine, FailureIsSwallowed) {
    TTempFolder folder;
    // A file named Log sits where the folder belongs, so creating the day folder fails. The call
    // must not throw, and it must leave that file as the only file present, unchanged.
    const std::string notAFolder = folder.Write("Log", "a file where the folder should be");
    EXPECT_NO_THROW(WriteLogLineAt(folder.Path(), std::chrono::system_clock::now(), u"E1", "lost"));
    EXPECT_EQ(ReadWholeFile(notAFolder), "a file where the folder should be");
    EXPECT_EQ(FilesBelow(folder.Path()), 1u);
}

TEST(WriteLogLine, WritesBesideTheExecutable) {
    const std::u16string name = u"common_tests_log";
    const auto before = std::chrono::system_clock::now();
    WriteLogLine(name, "beside the executable");
    const auto after = std::chrono::system_clock::now();
    std::string written;
    // The write falls in the minute of either before or after, so both candidate paths are checked
    // and removed.
    for (const auto moment : {before, after}) {
        const std::string path = LogFilePath(GetExeDir(), moment, name);
        if (std::filesystem::exists(path)) {
            written = ReadWholeFile(path);
            std::filesystem::remove(path);
        }
    }
    EXPECT_EQ(written, "beside the executable\r\n");
}

TEST(WriteLogLine, ListenerHearsEveryLine) {
    const std::u16string name = u"common_tests_listener";
    std::vector<std::pair<std::u16string, std::string>> heard;
    SetLogLineListener([&heard](std::u16string_view logName, std::string_view line) {
        heard.emplace_back(logName, line);
    });
    const auto before = std::chrono::system_clock::now();
    // The listener receives the cleaned line, with CR LF turned into two blanks. It is cleared
    // before the next write because nothing more must reach it, and because the lambda refers to
    // heard.
    WriteLogLine(name, "first\r\nsecond");
    SetLogLineListener(nullptr);
    WriteLogLine(name, "not heard");
    const auto after = std::chrono::system_clock::now();
    for (const auto moment : {before, after}) std::filesystem::remove(LogFilePath(GetExeDir(), moment, name));
    EXPECT_EQ(heard, (std::vector<std::pair<std::u16string, std::string>>{{name, "first  second"}}));
}
