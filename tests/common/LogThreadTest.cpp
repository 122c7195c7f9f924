/*
 * Checks that concurrent calls to WriteLogLineAt for one folder, moment and "E1" tag lose no
 * lines. Six threads each write forty padded lines. The file named by LogFilePath is then read
 * back, and each of the 240 lines must appear exactly once and end in a carriage return.
 */
#include "common/FunLib.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Several threads logging into one file in the same minute must all keep their lines.
TEST(WriteLogLineThreads, EveryLineOfEveryThreadIsKept) {
    TTempFolder folder;
    // A single timestamp is shared by every writer and by the readback, so all of them name the
    // same log file.
    const auto moment = std::chrono::system_clock::now();
    constexpr int Threads = 6;
    constexpr int Lines = 40;
    // The 200-byte padding makes every line long, so writes that interleave would show up as
    // merged or broken lines.
    const std::string padding(200, '.');

    std::vector<std::thread> writers;
    for (int t = 0; t < Threads; ++t) {
        writers.emplace_back([&, t] {
            for (int i = 0; i < Lines; ++i)
                WriteLogLineAt(folder.Path(), moment, u"E1",
                               "thread " + std::to_string(t) + " line " + std::to_string(i) + padding);
        });
    }
    for (std::thread& writer : writers) writer.join();

    std::istringstream content(ReadWholeFile(LogFilePath(folder.Path(), moment, u"E1")));
    std::set<std::string> seen;
    std::string line;
    while (std::getline(content, line)) {
        ASSERT_TRUE(line.ends_with('\r')) << line;
        // Dropping the trailing '\r' leaves the text before the CRLF. A false .second from insert
        // means the same line was written twice.
        EXPECT_TRUE(seen.insert(line.substr(0, line.size() - 1)).second) << line;
    }
    ASSERT_EQ(seen.size(), static_cast<std::size_t>(Threads * Lines));
    for (int t = 0; t < Threads; ++t)
        for (int i = 0; i < Lines; ++i)
            EXPECT_EQ(seen.count("thread " + std::to_string(t) + " line " + std::to_string(i) + padding), 1u);
}
