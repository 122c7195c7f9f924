/*
 * Tests that fix where the self-update keeps its files and how it hands over to the updater. They
 * cover the working folders under a client folder, the updater and list paths tied to the running
 * executable and the temp directory, and the unquoted updater command line. They also check that
 * the updater starts before the shutdown, and how the update list file grows, including through a
 * missing folder or a symbolic link.
 */
#include "UpdateTestSupport.h"

#include "common/FunLib.h"
#include "platform/Files.h"
#include "update/UpdateInstall.h"
#include "update/UpdatePaths.h"
#include "update/UpdateRelaunch.h"

#include <gtest/gtest.h>

#include <unistd.h>

// Each path is appended to the client folder, which keeps its trailing slash, so "/opt/client/"
// gives "/opt/client/NU_tmp/tmp/" as the staging folder.
TEST(UpdatePathsTest, WorkingFoldersLieBelowTheClientFolder) {
    const TUpdateFolders folders = UpdateFoldersOf("/opt/client/");
    EXPECT_EQ(folders.ExeDir, "/opt/client/");
    EXPECT_EQ(folders.WorkDir, "/opt/client/NU_tmp/");
    EXPECT_EQ(folders.StagingDir, "/opt/client/NU_tmp/tmp/");
    EXPECT_EQ(folders.PackageFile, "/opt/client/NU_tmp/client.tmp");
}

TEST(UpdatePathsTest, FixedPathsFollowTheRunningExecutable) {
    EXPECT_EQ(UpdaterPath(), GetExeDir() + "nau");
    EXPECT_EQ(UpdateListFileName(), GetTempDirectory() + "_NUQ.txt");
}

TEST(UpdatePathsTest, UpdaterCommandLineIsNotQuoted) {
    // Arguments are joined with single spaces exactly as given, even when they contain spaces.
    EXPECT_EQ(UpdaterCommandLine("/opt/my client/nau", "/opt/my client/", "tallowfen"),
              "/opt/my client/nau /opt/my client/ tallowfen");
    const std::string exePath = GetExePath();
    // The third argument is everything after the last '/' of the executable path.
    EXPECT_EQ(UpdaterCommandLine(), UpdaterPath() + " " + GetExeDir() + " " + exePath.substr(exePath.rfind('/') + 1));
}

TEST(UpdatePathsTest, RelaunchStartsTheUpdaterThenShutsDown) {
    std::vector<std::string> steps;
    // The recorded order shows the updater command line is passed on before the shutdown runs.
    Relaunch([&] { steps.push_back("shutdown"); }, [&](const std::string& commandLine) { steps.push_back(commandLine); });
    EXPECT_EQ(steps, (std::vector<std::string>{UpdaterCommandLine(), "shutdown"}));
}

TEST(UpdatePathsTest, UpdateListAppendsBytesAsGiven) {
    const TTempFolder scratch;
    const std::string list = scratch.Path() + "_NUQ.txt";
    AppendToUpdateList(list, "/a/b");
    EXPECT_EQ(ReadFileAt(list), "/a/b");
    // No separator is added between appends; the caller supplies "\r\n".
    AppendToUpdateList(list, "\r\n/c");
    EXPECT_EQ(ReadFileAt(list), "/a/b\r\n/c");
    AppendToUpdateList(list, "");
    EXPECT_EQ(ReadFileAt(list), "/a/b\r\n/c");
    // A list whose folder does not exist is not written, and the folder is not created.
    AppendToUpdateList(scratch.Path() + "missing/_NUQ.txt", "x");   // ignored
    EXPECT_FALSE(FileExists(scratch.Path() + "missing/_NUQ.txt"));
}

TEST(UpdatePathsTest, UpdateListIsNotWrittenThroughALink) {
    const TTempFolder scratch;
    const std::string victim = scratch.Path() + "victim.txt";
    WriteFileAt(victim, "mine");
    // The list name is made a symbolic link to another file, whose bytes must stay as they were.
    ASSERT_EQ(symlink(victim.c_str(), (scratch.Path() + "_NUQ.txt").c_str()), 0);
    AppendToUpdateList(scratch.Path() + "_NUQ.txt", "planted");
    EXPECT_EQ(ReadFileAt(victim), "mine");
}
