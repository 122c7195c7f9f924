/*
 * Tests system helpers. GetTickCount is checked against the monotonic clock. SplitCommandLine and
 * StartProcess are tried on command lines whose program path holds blanks. OpenWebPage must hand
 * its address to an xdg-open found through PATH. Tests that start programs never wait for them
 * directly: each program writes a result file, which the test polls with Eventually.
 * ZombieChildren scans /proc to show that StartProcess reaps what it starts.
 */
#include "platform/Files.h"
#include "platform/Process.h"
#include "platform/System.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <time.h>
#include <vector>
#include <unistd.h>

namespace {

std::string MakeTempFolder()
{
    // GetSystemTempDir ends with a separator, and mkdtemp replaces the XXXXXX in place.
    std::string pattern = GetSystemTempDir() + "tf-system-XXXXXX";
    if (!mkdtemp(pattern.data()))
        return {};
    return pattern + "/";
}

// Waits (bounded, for a slow machine) until `done` holds; the tests assert the
// outcome, never how long it took.
template <typename Check>
bool Eventually(Check done)
{
    // Up to 1000 tries 10 ms apart, about 10 seconds, then one last check.
    for (int i = 0; i < 1000; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

int ZombieChildren()
{
    int zombies = 0;
    DIR* proc = opendir("/proc");
    if (!proc)
        return 0;
    const std::string parent = std::to_string(getpid());
    while (dirent* entry = readdir(proc)) {
        // Entries of /proc that are not processes, or that vanish, give a stream that reads
        // nothing, leaving ppid empty so they are not counted.
        std::ifstream status(std::string("/proc/") + entry->d_name + "/status");
        std::string line, state, ppid;
        while (std::getline(status, line)) {
            if (line.rfind("State:", 0) == 0)
                state = line;
            if (line.rfind("PPid:", 0) == 0)
                std::istringstream(line.substr(5)) >> ppid;
        }
        // Counts only children of this process whose State line holds a 'Z'.
        if (ppid == parent && state.find('Z') != std::string::npos)
            ++zombies;
    }
    closedir(proc);
    return zombies;
}

TEST(SystemTest, TickCountIsTheMonotonicClockInMilliseconds)
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Seconds times 1000 plus nanoseconds divided by a million, cut to 32 bits as the tick count
    // is.
    const auto expected = static_cast<std::uint32_t>(static_cast<std::uint64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000);
    const std::uint32_t ticks = GetTickCount();
    // The unsigned difference wraps, so a tick count taken just after the 32-bit wrap still comes
    // out small; up to a second later is accepted.
    EXPECT_LE(static_cast<std::uint32_t>(ticks - expected), 1000u);   // wrapping difference
}

void WriteProgram(const std::string& path, const std::string& text, mode_t mode = 0755)
{
    // The temporary stream is closed at the end of the statement, before chmod.
    std::ofstream(path) << text;
    chmod(path.c_str(), mode);
}

// Programs and folders whose names make the prefixes of a command line ambiguous.
class CommandLineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Stops the test when the temporary folder could not be made.
        ASSERT_FALSE(Folder.empty());
        std::filesystem::create_directories(Folder + "a b");
        std::filesystem::create_directories(Folder + "a");                 // a folder is no program
        std::filesystem::create_directories(Folder + "notes x");
        WriteProgram(Folder + "a b/prog", "#!/bin/sh\n");
        WriteProgram(Folder + "notes", "not a program", 0644);           // nor is a file without x
        WriteProgram(Folder + "notes x/prog", "#!/bin/sh\n");
        WriteProgram(Folder + "run", "#!/bin/sh\n");
        WriteProgram(Folder + "run me", "#!/bin/sh\n");
    }
    void TearDown() override { std::filesystem::remove_all(Folder); }
    const std::string Folder = MakeTempFolder();
};

TEST_F(CommandLineTest, TheShortestPrefixNamingAProgramIsTheProgramAndTheRestIsCutAtEveryBlank)
{
    using TArgs = std::vector<std::string>;
    const std::string& f = Folder;
    // Worked example of the first case: the prefix "<f>a" is a folder, so the program is "<f>a
    // b/prog". The rest, "<f>a b/ tallowfen", is cut at every blank into "<f>a", "b/" and
    // "tallowfen". "notes" is skipped because it is not executable, and "run" wins over the longer
    // "run me".
    const struct {
        std::string line;
        TArgs expected;
    } cases[] = {
        {f + "a b/prog " + f + "a b/ tallowfen", {f + "a b/prog", f + "a", "b/", "tallowfen"}},
        {f + "notes x/prog 1", {f + "notes x/prog", "1"}},
        {f + "run me x", {f + "run", "me", "x"}},             // as Windows tries them: shortest first
        {f + "run  x  y ", {f + "run", "", "x", "", "y", ""}},   // joined with blanks: the rest again
        {"   " + f + "run x", {f + "run", "x"}},
        {f + "run", {f + "run"}},
        {f + "run ", {f + "run"}},
        {"touch a", {FindProgram("touch"), "a"}},              // a bare name from PATH
        {f + "missing x", {}},
        {f + "a b", {}},
        {"", {}},
        {"   ", {}},
    };
    // In "run  x  y " the rest after the single blank that follows the program is " x  y ", which
    // gives "", "x", "", "y" and "". When nothing follows the program and that blank, there are no
    // arguments. Leading blanks are skipped, and a line naming no program gives an empty list.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(SplitCommandLine(c.line), c.expected);
    }
}

TEST_F(CommandLineTest, StartProcessRunsAProgramInAFolderWithBlanksWithoutWaitingAndLeavesNoZombie)
{
    // The program waits (bounded) for the test to let it go: a starter that waited for
    // it would come back only after the arguments were written.
    const std::string recorded = Folder + "args";
    const std::string go = Folder + "go";
    // The script waits up to 100 × 0.05 s for the go file. It then writes its arguments to a .tmp
    // file and renames it, so the test never reads a half-written file.
    WriteProgram(Folder + "a b/prog", "#!/bin/sh\nfor i in $(seq 100); do [ -e '" + go +
                                          "' ] && break; sleep 0.05; done\nprintf '%s|' \"$@\" > '" + recorded +
                                          ".tmp'\nmv '" + recorded + ".tmp' '" + recorded + "'\n");
    // The two blanks after "a b/" give an empty argument, so the expected record is
    // "<f>a|b/||tallowfen|".
    ASSERT_TRUE(StartProcess(Folder + "a b/prog " + Folder + "a b/  tallowfen"));
    // StartProcess has returned while the program is still waiting, so it did not wait for it.
    EXPECT_FALSE(FileExists(recorded));
    std::ofstream(go).put('\n');
    ASSERT_TRUE(Eventually([&] { return FileExists(recorded); }));
    std::ifstream in(recorded);
    const std::string args((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(args, Folder + "a|b/||tallowfen|");
    // No child is left as a zombie, so the started program was reaped after it ended.
    EXPECT_TRUE(Eventually([] { return ZombieChildren() == 0; }));
}

TEST(SystemTest, StartProcessFailsForAMissingProgramOrAnEmptyLine)
{
    EXPECT_FALSE(StartProcess("/nonexistent/tallowfen-updater arg"));
    EXPECT_FALSE(StartProcess(""));
    EXPECT_FALSE(StartProcess("   "));
}

TEST(SystemTest, OpenWebPageHandsTheAddressToXdgOpen)
{
    const std::string folder = MakeTempFolder();
    ASSERT_FALSE(folder.empty());
    const std::string opened = folder + "opened";
    {
        std::ofstream script(folder + "xdg-open");
        script << "#!/bin/sh\nprintf '%s' \"$1\" > " << opened << ".tmp && mv " << opened << ".tmp " << opened << "\n";
    }
    chmod((folder + "xdg-open").c_str(), 0755);
    const char* oldPath = std::getenv("PATH");
    const std::string savedPath = oldPath ? oldPath : "";
    // The folder comes first in PATH, so this script is found before any other xdg-open.
    setenv("PATH", (folder + ":" + savedPath).c_str(), 1);
    const bool started = OpenWebPage("http://forum.example/member.php?mod=logging&action=login");
    const bool ran = Eventually([&] { return FileExists(opened); });
    // With PATH holding only the folder, and the script removed, no xdg-open can be found and
    // OpenWebPage must answer false.
    setenv("PATH", folder.c_str(), 1);
    unlink((folder + "xdg-open").c_str());
    const bool startedWithout = OpenWebPage("http://forum.example/");
    setenv("PATH", savedPath.c_str(), 1);

    EXPECT_TRUE(started);
    EXPECT_FALSE(startedWithout);
    ASSERT_TRUE(ran);
    std::ifstream in(opened);
    std::string url((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(url, "http://forum.example/member.php?mod=logging&action=login");
    std::filesystem::remove_all(folder);
}

} // namespace
