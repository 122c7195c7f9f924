/*
 * Tests the updater job on its own: parsing the client's unquoted command line, applying the
 * update list from the staging folder into the client folder, waiting for a running client to end,
 * and starting it again. Each UpdaterJobTest makes a fresh mkdtemp root holding a client folder
 * and the list path, and removes it all in its destructor. The helpers write files with exact
 * modes, read them back, list a folder tree and spawn processes.
 */
#include "updater/UpdaterJob.h"

#include "platform/Files.h"
#include "update/UpdatePaths.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

extern char** environ;

namespace fs = std::filesystem;

namespace {
// chmod runs after writing, so the final mode is exactly `mode` whatever the umask did at
// creation.
void Write(const std::string& path, const std::string& bytes, mode_t mode = 0644) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    chmod(path.c_str(), mode);
}

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A failed stat gives 0, so a missing file never matches an expected mode such as 0755.
mode_t Permissions(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? (info.st_mode & 0777) : 0;
}

// Paths are relative to `folder`, folders end in "/", and sorting makes the result independent of
// iteration order, e.g. "NU_tmp/tmp/data/".
std::vector<std::string> Tree(const std::string& folder) {
    std::vector<std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        entries.push_back(fs::relative(entry.path(), folder).string() + (entry.is_directory() ? "/" : ""));
    std::sort(entries.begin(), entries.end());
    return entries;
}

// argv points into the strings of `args`, which must outlive the call; posix_spawn takes argv[0]
// as a path and does no PATH search. On failure the expectation fails and 0 is returned.
pid_t Spawn(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    return pid;
}

class UpdaterJobTest : public ::testing::Test {
protected:
    // A failure throws, so no test runs without its locale or its root.
    UpdaterJobTest() {
        // The list is in the ANSI code page, as the client wrote it; here that is UTF-8.
        if (std::setlocale(LC_ALL, "C.UTF-8") == nullptr) throw std::runtime_error("no C.UTF-8 locale");
        // mkdtemp rewrites the XXXXXX in place; Root ends in "/" so the other paths are plain
        // concatenations.
        std::string pattern = (fs::temp_directory_path() / "tallowfen-updater-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        Root = pattern + "/";
        fs::create_directories(Client());
    }
    // The error_code form keeps cleanup from throwing out of the destructor.
    ~UpdaterJobTest() override {
        std::error_code ignored;
        fs::remove_all(Root, ignored);
    }
    std::string Client() const { return Root + "client/"; }
    std::string Staging() const { return UpdateFoldersOf(Client()).StagingDir; }
    std::string List() const { return Root + "_NUQ.txt"; }

    std::string Root;
};

// Dir and Name are only checked when Valid is true.
struct TArgumentsCase {
    std::vector<std::string> Args;
    bool Valid;
    std::string Dir;
    std::string Name;
};
class UpdaterArgumentsTest : public ::testing::TestWithParam<TArgumentsCase> {};
}  // namespace

// The words are joined with blanks and the folder ends at the last slash before a blank:
// {"/opt/my", "client/", "tallowfen"} becomes "/opt/my client/ tallowfen", giving folder "/opt/my
// client/" and name "tallowfen".
TEST_P(UpdaterArgumentsTest, FolderEndsAtTheLastSlashBeforeABlank) {
    const TArgumentsCase& c = GetParam();
    TUpdaterRequest request;
    ASSERT_EQ(ParseUpdaterArguments(c.Args, request), c.Valid);
    if (!c.Valid) return;
    EXPECT_EQ(request.ClientDir, c.Dir);
    EXPECT_EQ(request.ClientFileName, c.Name);
}

// The refused lines cover a missing name, an empty name, a relative folder and no arguments.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, UpdaterArgumentsTest,
    ::testing::Values(TArgumentsCase{{"/opt/client/", "tallowfen"}, true, "/opt/client/", "tallowfen"},
                      // The client does not quote: a blank in the folder splits it.
                      TArgumentsCase{{"/opt/my", "client/", "tallowfen"}, true, "/opt/my client/", "tallowfen"},
                      TArgumentsCase{{"/opt/client/", "my", "client"}, true, "/opt/client/", "my client"},
                      TArgumentsCase{{"/opt/client/"}, false, "", ""},
                      TArgumentsCase{{"/opt/client/", ""}, false, "", ""},
                      TArgumentsCase{{"client/", "tallowfen"}, false, "", ""},
                      TArgumentsCase{{}, false, "", ""}));

// Entries are full staging paths mapped to the same relative path under the client; the list uses
// CRLF with no ending after its last line. The mode 0755 of the staged file replaces the client's
// 0644.
TEST_F(UpdaterJobTest, ListedFilesReplaceTheClientsThroughARename) {
    Write(Client() + "tallowfen", "old client", 0644);
    Write(Staging() + "tallowfen", "new client", 0755);
    Write(Staging() + "data/读我.txt", "read me");
    Write(List(), Staging() + "tallowfen\r\n" + Staging() + "data/读我.txt");

    const TUpdaterResult result = ApplyUpdateList(List(), Client());
    EXPECT_EQ(result.Copied, (std::vector<std::string>{Client() + "tallowfen", Client() + "data/读我.txt"}));
    EXPECT_TRUE(result.Failed.empty());
    EXPECT_TRUE(result.ListProblem.empty());
    EXPECT_EQ(Read(Client() + "tallowfen"), "new client");
    EXPECT_EQ(Permissions(Client() + "tallowfen"), 0755u);
    EXPECT_EQ(Read(Client() + "data/读我.txt"), "read me");
    EXPECT_FALSE(FileExists(List()));
    // No temporary file stays, and the staged copies are gone.
    EXPECT_EQ(Tree(Client()), (std::vector<std::string>{"NU_tmp/", "NU_tmp/tmp/", "NU_tmp/tmp/data/", "data/",
                                                         "data/读我.txt", "tallowfen"}));
}

// good.txt sits between refused entries, so one failure does not stop later entries. Failed keeps
// list order, and the rewritten list holds only the refused entries, still CRLF-joined.
TEST_F(UpdaterJobTest, WhatCannotBeCopiedStaysListed) {
    Write(Staging() + "good.txt", "good");
    Write(Staging() + "data/x.txt", "blocked");
    Write(Client() + "data", "a file where the folder should be");
    Write(Root + "outside.txt", "outside");
    const std::vector<std::string> refused = {
        Root + "outside.txt",                 // not below the staging folder
        Staging() + "../../../outside.txt",   // climbs out of it
        Staging() + "missing.txt",            // nothing staged
        Staging() + "data/x.txt",             // the target folder cannot be made
    };
    Write(List(), refused[0] + "\r\n" + refused[1] + "\r\n" + Staging() + "good.txt\r\n" + refused[2] + "\r\n" +
                      refused[3]);

    const TUpdaterResult result = ApplyUpdateList(List(), Client());
    EXPECT_EQ(result.Copied, (std::vector<std::string>{Client() + "good.txt"}));
    std::vector<std::string> failed;
    for (const TUpdaterFailure& failure : result.Failed) failed.push_back(failure.Entry);
    EXPECT_EQ(failed, refused);
    EXPECT_EQ(Read(List()), refused[0] + "\r\n" + refused[1] + "\r\n" + refused[2] + "\r\n" + refused[3]);
    EXPECT_EQ(Read(Client() + "data"), "a file where the folder should be");
    EXPECT_EQ(Read(Root + "outside.txt"), "outside");
    EXPECT_TRUE(FileExists(Staging() + "data/x.txt"));
}

// A missing list is no problem; a list that is a symlink is reported, nothing is copied and the
// link's target stays unchanged.
TEST_F(UpdaterJobTest, AListThatIsALinkOrMissingIsLeftAlone) {
    EXPECT_TRUE(ApplyUpdateList(List(), Client()).ListProblem.empty());   // nothing to do

    Write(Staging() + "tallowfen", "new client");
    Write(Root + "planted.txt", Staging() + "tallowfen");
    ASSERT_EQ(symlink((Root + "planted.txt").c_str(), List().c_str()), 0);
    const TUpdaterResult result = ApplyUpdateList(List(), Client());
    EXPECT_FALSE(result.ListProblem.empty());
    EXPECT_TRUE(result.Copied.empty());
    EXPECT_FALSE(FileExists(Client() + "tallowfen"));
    EXPECT_EQ(Read(Root + "planted.txt"), Staging() + "tallowfen");
}

// /bin/sleep is copied under the client's name so the running process has the client's path. The
// reaper collects the child as soon as it ends.
TEST_F(UpdaterJobTest, WaitsUntilTheClientHasEnded) {
    const std::string client = Client() + "tallowfen";
    fs::copy_file("/bin/sleep", client);
    chmod(client.c_str(), 0755);

    const pid_t briefly = Spawn({client, "0.3"});
    const auto start = std::chrono::steady_clock::now();
    std::thread reaper([briefly] { waitpid(briefly, nullptr, 0); });
    EXPECT_TRUE(WaitForClientExit(client, std::chrono::seconds(20)));
    // The lower bound of 250 ms leaves a margin under the 0.3 s sleep.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
    reaper.join();

    const pid_t lingering = Spawn({client, "30"});
    // A 30 s sleep outlasts the 200 ms limit, so false is expected; once killed and reaped the
    // same call succeeds.
    EXPECT_FALSE(WaitForClientExit(client, std::chrono::milliseconds(200)));
    kill(lingering, SIGTERM);
    waitpid(lingering, nullptr, 0);
    EXPECT_TRUE(WaitForClientExit(client, std::chrono::milliseconds(200)));
}

TEST_F(UpdaterJobTest, StartsTheClientWithoutWaiting) {
    const std::string client = Client() + "tallowfen";
    // The script writes started.txt beside itself, showing it ran from its own folder.
    Write(client, "#!/bin/sh\necho started > \"$(dirname \"$0\")/started.txt\"\n", 0755);
    ASSERT_TRUE(StartClient(client));
    // Polls for up to 200 × 50 ms = 10 s, since StartClient returns before the script has run.
    for (int i = 0; i < 200 && Read(Client() + "started.txt").empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(Read(Client() + "started.txt"), "started\n");
    EXPECT_FALSE(StartClient(Client() + "missing"));
}
