/*
 * Tests RunProcess and FindProgram. RunProcess starts a program from an argument vector, adds or
 * replaces environment entries, and feeds it the given input. It gathers output and error into one
 * string and kills the program past its time limit. FindProgram resolves a bare name through PATH
 * and checks a path as given. Most tests run sh -c through RunShell and read Started, TimedOut,
 * ExitStatus and Output from the TProcessResult. They cover arguments passed verbatim, environment
 * merging, large input and output at once, SIGPIPE in both the caller and the child, and timeouts.
 */
#include "TempFolder.h"

#include "platform/Process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <pthread.h>
#include <sys/stat.h>

namespace {

std::string Sh()
{
    // The tests need an sh found through PATH.
    return FindProgram("sh");
}

TProcessResult RunShell(const std::string& script, const std::string& input = {},
                        std::vector<std::string> environment = {}, std::uint32_t timeoutMs = 20000)
{
    // The request's fields in order are the argument vector, the environment entries, the input
    // and the time limit in milliseconds.
    return RunProcess({{Sh(), "-c", script}, std::move(environment), input, timeoutMs});
}

class ProcessTest : public TempFolderTest {
};

TEST_F(ProcessTest, InputGoesInOutputAndErrorComeBackAndTheExitStatusIsKept)
{
    // Error output joins Output in the order written: here after the copied input, because echo
    // runs once cat has ended.
    const TProcessResult result = RunShell("cat; echo to-error >&2; exit 7", "line one\nline two\n");
    EXPECT_TRUE(result.Started);
    EXPECT_FALSE(result.TimedOut);
    EXPECT_EQ(result.ExitStatus, 7);
    EXPECT_EQ(result.Output, "line one\nline two\nto-error\n");
}

TEST_F(ProcessTest, ArgumentsArePassedAsWrittenWithoutAShell)
{
    const std::vector<std::string> awkward = {"a b", "'quoted'", "$HOME", "semi;colon", "|pipe|", "", "-c"};
    // "name" becomes $0, so "$@" is exactly the awkward list. Each argument is printed in
    // brackets, so that empty ones and blanks stay visible.
    std::vector<std::string> arguments = {Sh(), "-c", "for a in \"$@\"; do printf '[%s]' \"$a\"; done", "name"};
    arguments.insert(arguments.end(), awkward.begin(), awkward.end());
    const TProcessResult result = RunProcess({arguments, {}, {}, 20000});
    EXPECT_EQ(result.Output, "[a b]['quoted'][$HOME][semi;colon][|pipe|][][-c]");
}

TEST_F(ProcessTest, EnvironmentEntriesReplaceOrJoinTheInheritedOnes)
{
    // Set in the test's own environment so the child inherits them; they are cleared again before
    // the check.
    setenv("TALLOWFEN_PROCESS_KEPT", "kept", 1);
    setenv("TALLOWFEN_PROCESS_REPLACED", "old", 1);
    const TProcessResult result =
        RunShell("echo \"$TALLOWFEN_PROCESS_KEPT $TALLOWFEN_PROCESS_REPLACED $TALLOWFEN_PROCESS_NEW\"", {},
                 {"TALLOWFEN_PROCESS_REPLACED=new", "TALLOWFEN_PROCESS_NEW=joined=with=equals"});
    unsetenv("TALLOWFEN_PROCESS_KEPT");
    unsetenv("TALLOWFEN_PROCESS_REPLACED");
    EXPECT_EQ(result.Output, "kept new joined=with=equals\n");
}

TEST_F(ProcessTest, LargeInputAndOutputFlowAtOnceWithoutDeadlock)
{
    std::string input;
    for (int i = 0; input.size() < 3 * 1024 * 1024; ++i)
        input += "line " + std::to_string(i) + "\n";
    // The script copies its input out while still reading it, and the second cat reads /dev/null,
    // so Output equals the input. Over 3 MiB fills the pipes in both directions unless RunProcess
    // writes and reads at the same time.
    const TProcessResult result = RunShell("cat; cat >&2 </dev/null", input);
    EXPECT_EQ(result.ExitStatus, 0);
    EXPECT_EQ(result.Output, input);
}

TEST_F(ProcessTest, AProgramThatStopsReadingCutsTheInputShortWithoutSigpipe)
{
    const std::string input(4 * 1024 * 1024, 'x');
    // head reads 10 bytes and exits, so most of the 4 MiB cannot be written. RunProcess must stop
    // feeding the input without being killed by SIGPIPE.
    const TProcessResult result = RunShell("head -c 10 >/dev/null; echo read-ten", input);
    EXPECT_EQ(result.ExitStatus, 0);
    EXPECT_EQ(result.Output, "read-ten\n");
    // After the call, SIGPIPE is neither pending for the test process nor left blocked in this
    // thread's mask.
    sigset_t pending;
    sigpending(&pending);
    EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    EXPECT_EQ(sigismember(&mask, SIGPIPE), 0);
}

// The SIGPIPE bit of a "SigBlk:" or "SigIgn:" line of /proc/PID/status.
bool SigpipeBitSet(const std::string& status, const std::string& field)
{
    // A missing field counts as set, so the EXPECT_FALSE checks below fail instead of passing
    // silently.
    const std::size_t at = status.find(field + ":\t");
    if (at == std::string::npos)
        return true;
    const unsigned long long bits = std::strtoull(status.c_str() + at + field.size() + 2, nullptr, 16);
    // The field is a hex mask in which signal n is bit n - 1.
    return (bits >> (SIGPIPE - 1)) & 1u;
}

TEST_F(ProcessTest, TheChildGetsSigpipeAtItsDefaultWhateverTheCallerHas)
{
    sigset_t pipeOnly, oldMask;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    // The caller blocks and ignores SIGPIPE; the child's /proc/self/status must show neither. Both
    // are restored right after the run.
    pthread_sigmask(SIG_BLOCK, &pipeOnly, &oldMask);
    const auto oldAction = std::signal(SIGPIPE, SIG_IGN);
    const TProcessResult result = RunProcess({{FindProgram("cat"), "/proc/self/status"}, {}, {}, 20000});
    std::signal(SIGPIPE, oldAction);
    pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
    ASSERT_NE(result.Output.find("SigBlk:"), std::string::npos) << result.Output;
    EXPECT_FALSE(SigpipeBitSet(result.Output, "SigBlk"));
    EXPECT_FALSE(SigpipeBitSet(result.Output, "SigIgn"));
}

TEST_F(ProcessTest, AProgramPastItsTimeIsKilled)
{
    // exec makes sleep the shell's own process, so killing it ends the run. After 300 ms the
    // result is TimedOut with ExitStatus -1, and the output written before the kill is kept.
    const TProcessResult result = RunShell("echo begun; exec sleep 30", {}, {}, 300);
    EXPECT_TRUE(result.Started);
    EXPECT_TRUE(result.TimedOut);
    EXPECT_EQ(result.ExitStatus, -1);
    EXPECT_EQ(result.Output, "begun\n");
}

TEST_F(ProcessTest, TheTimeHoldsForAProgramThatClosedItsOutputEarly)
{
    // With its output closed, the program's end cannot be told from the end of its output, and the
    // time limit must still apply.
    const TProcessResult result = RunShell("exec >/dev/null 2>&1; exec sleep 30", {}, {}, 300);
    EXPECT_TRUE(result.TimedOut);
}

TEST_F(ProcessTest, AMissingProgramIsNotStarted)
{
    EXPECT_FALSE(RunProcess({{Folder + "missing"}, {}, "input", 1000}).Started);
    // A request with no arguments at all is not started either.
    EXPECT_FALSE(RunProcess({}).Started);
}

TEST_F(ProcessTest, FindProgramLooksInPathOrChecksAPathAsGiven)
{
    const std::string script = Folder + "tool";
    WriteFile(script, "#!/bin/sh\n");
    const std::string plain = Folder + "plain";
    WriteFile(plain, "not executable");
    chmod(script.c_str(), 0755);

    const char* oldPath = std::getenv("PATH");
    const std::string savedPath = oldPath ? oldPath : "";
    // Folder loses its trailing separator and comes after a directory that does not exist, so the
    // search must step past a missing entry.
    setenv("PATH", ("/nonexistent:" + Folder.substr(0, Folder.size() - 1) + ":" + savedPath).c_str(), 1);
    const std::string found = FindProgram("tool");
    const std::string notExecutable = FindProgram("plain");
    const std::string missing = FindProgram("tallowfen-no-such-tool");
    setenv("PATH", savedPath.c_str(), 1);

    EXPECT_EQ(found, Folder + "tool");
    EXPECT_EQ(notExecutable, "");
    EXPECT_EQ(missing, "");
    // A name with a slash is checked as given: an executable file is returned, while a
    // non-executable file, a folder or an empty name gives "".
    EXPECT_EQ(FindProgram(script), script);
    EXPECT_EQ(FindProgram(plain), "");
    EXPECT_EQ(FindProgram(Folder), "");
    EXPECT_EQ(FindProgram(""), "");
}

} // namespace
