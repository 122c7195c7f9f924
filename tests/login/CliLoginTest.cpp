// tallowfen-cli login run as a program against the demo account service.
#include "DemoServices.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {
// ExitStatus stays -1 when popen fails or the child does not exit normally. Output holds standard
// output only.
struct TCliRun {
    int ExitStatus = -1;
    std::string Output;
};

// Runs the command with its standard output captured (standard error dropped).
TCliRun RunCli(const std::string& accountRoot, const std::string& arguments) {
    // The account root and the CLI path sit inside single quotes, so the shell keeps each as one
    // word. The arguments are pasted in unquoted, so every case writes its own shell quoting.
    // Dropping standard error lets Output be compared exactly.
    const std::string command = "TALLOWFEN_ACCOUNT_URL='" + accountRoot + "' LC_ALL=C.UTF-8 '" TALLOWFEN_CLI_PATH
                                "' " + arguments + " 2>/dev/null";
    TCliRun run;
    FILE* out = ::popen(command.c_str(), "r");
    if (out == nullptr) return run;
    char buffer[4096];
    // The loop reads until fread returns 0 at end of stream. pclose then waits for the child and
    // returns its wait status, which WIFEXITED and WEXITSTATUS unpack.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) run.Output.append(buffer, n);
    const int status = ::pclose(out);
    run.ExitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}
}  // namespace

TEST(CliLogin, PrintsWhetherTheServiceSignedTheUserIn) {
    TDemoServices demo{TDemoOptions()};
    const struct {
        const char* arguments;
        int exitStatus;
        const char* output;
    } cases[] = {
        {"login demo demo123", 0, "{\"loggedIn\":true}\n"},
        {"login '  demo ' ' demo123\t'", 0, "{\"loggedIn\":true}\n"},   // trimmed as the dialog does
        {"login 测试用户 tallowfen2013", 0, "{\"loggedIn\":true}\n"},
        {"login demo wrong", 3, "{\"loggedIn\":false}\n"},
        {"login '' demo123", 3, "{\"loggedIn\":false}\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const TCliRun run = RunCli(demo.Roots().Account, c.arguments);
        EXPECT_EQ(run.ExitStatus, c.exitStatus);
        EXPECT_EQ(run.Output, c.output);
    }
    // All five cases reached the service, including the empty name and the wrong password. The CLI
    // therefore sends even an empty name instead of rejecting it first.
    EXPECT_EQ(demo.State().LoginAttempts().size(), 5u);
}

TEST(CliLogin, AServiceThatIsDownIsNotSignedIn) {
    std::string root;
    {
        // The demo service is destroyed at the end of this block, so its root names a port nothing
        // serves any more. The CLI reports that as not signed in with status 3, the same as a
        // refusal.
        TDemoServices demo{TDemoOptions()};
        root = demo.Roots().Account;
    }
    const TCliRun run = RunCli(root, "login demo demo123");
    EXPECT_EQ(run.ExitStatus, 3);
    EXPECT_EQ(run.Output, "{\"loggedIn\":false}\n");
}

TEST(CliLogin, WrongArgumentsPrintTheUsage) {
    for (const char* arguments : {"login", "login demo", "login a b c"}) {
        SCOPED_TRACE(arguments);
        // Wrong argument counts end with status 2 and empty standard output, whatever URL the
        // environment names.
        const TCliRun run = RunCli("http://127.0.0.1:1", arguments);
        EXPECT_EQ(run.ExitStatus, 2);
        EXPECT_EQ(run.Output, "");
    }
}
