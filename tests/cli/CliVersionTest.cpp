/*
 * Runs the built tallowfen-cli with --version, with --help and with bad commands, and checks the
 * exit statuses and output. RunCli reads standard output through popen and either merges standard
 * error into it or throws standard error away. Usage errors, including a run with no arguments at
 * all, are expected to exit with 2.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {
struct TRun {
    int Status = -1;
    std::string Output;   // standard output, then standard error
};

// Only the program path is single-quoted. The arguments are pasted in as written, so the shell
// splits them.
TRun RunCli(const std::string& arguments, bool withErrors) {
    const std::string command = std::string("'") + TALLOWFEN_CLI_PATH + "' " + arguments +
                                (withErrors ? " 2>&1" : " 2>/dev/null");
    TRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.Output.append(buffer, got);
    const int status = pclose(pipe);
    run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}
}  // namespace

TEST(CliProgram, VersionIsTheProjectVersion) {
    const TRun run = RunCli("--version", false);
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(run.Output, std::string("tallowfen-cli ") + TALLOWFEN_TEST_VERSION + "\n");
}

TEST(CliProgram, HelpListsTheUsage) {
    const TRun run = RunCli("--help", false);
    EXPECT_EQ(run.Status, 0);
    // rfind starting at position 0 only tests whether the output begins with the usage line.
    EXPECT_EQ(run.Output.rfind("usage: tallowfen-cli COMMAND", 0), 0u) << run.Output;
}

TEST(CliProgram, UnknownCommandIsAUsageError) {
    const TRun run = RunCli("no-such-command", true);
    EXPECT_EQ(run.Status, 2);
    EXPECT_NE(run.Output.find("unknown command \"no-such-command\""), std::string::npos) << run.Output;
    EXPECT_EQ(RunCli("", true).Status, 2);
}
