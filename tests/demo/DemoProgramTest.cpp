// The program as run.sh starts it: one JSON line on stdout once it answers, then
// serving until a stop signal or, on request, the end of its standard input.
#include "DemoTestSupport.h"

#include <nlohmann/json.hpp>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A started child: its pid, the write end of its standard input, and the first line it printed.
struct TRunningProgram {
    pid_t Pid = -1;
    int Stdin = -1;
    std::string ReadyLine;
};

TRunningProgram Start(const std::vector<std::string>& extra)
{
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = fork();
    // In the child, the pipe ends become standard input and output before the program replaces
    // this process.
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        close(in[1]);
        close(out[0]);
        std::vector<char*> argv{const_cast<char*>(TALLOWFEN_DEMO_PROGRAM)};
        for (const auto& argument : extra) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only if execv fails; _exit leaves without running the exit handlers the child
        // inherited from the test process.
        _exit(127);
    }
    close(in[0]);
    // The parent must close its copy of the write end, or the read below would never see end of
    // file if the child exited silently.
    close(out[1]);
    TRunningProgram program{pid, in[1], ""};
    char c = 0;
    while (read(out[0], &c, 1) == 1 && c != '\n') program.ReadyLine += c;
    close(out[0]);
    return program;
}

int WaitExit(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
    // A death by signal becomes 128 plus the signal number, so an unhandled SIGTERM would give 143
    // rather than the 0 expected below.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

TEST(DemoProgram, PrintsItsRootsAndStopsOnSigterm)
{
    TRunningProgram program = Start({"--redirect-keyword", "跳转", "--version-text", "2.0.0.0"});
    ASSERT_FALSE(program.ReadyLine.empty());
    const auto roots = nlohmann::json::parse(program.ReadyLine);
    ASSERT_EQ(roots.size(), 4u);
    // Checked on the raw text, because the parsed object does not keep the printed key order.
    EXPECT_EQ(program.ReadyLine.find("{\"site\":\"http://127.0.0.1:"), 0u) << program.ReadyLine;
    for (const char* key : {"site", "account", "update", "forum"}) {
        const std::string root = roots.at(key);
        EXPECT_EQ(root.rfind("http://127.0.0.1:", 0), 0u);
        EXPECT_NE(root.back(), '/');
    }
    const std::string site = roots["site"];
    EXPECT_NE(FetchGet(site, "/s.php?w=%e8%b7%b3%e8%bd%ac&order=0").Body.find("<script>location.href='" + site + "'</script>"),
              std::string::npos);
    EXPECT_EQ(FetchGet(roots["update"], "/Update/Client.nu").Body, "2.0.0.0");

    kill(program.Pid, SIGTERM);
    EXPECT_EQ(WaitExit(program.Pid), 0);
    // Standard input is closed only after the exit, so SIGTERM alone stopped the program.
    close(program.Stdin);
}

TEST(DemoProgram, StopsWhenStandardInputCloses)
{
    TRunningProgram program = Start({"--until-stdin-closes"});
    ASSERT_FALSE(program.ReadyLine.empty());
    // Closing the last write end gives the child end of file on its standard input.
    close(program.Stdin);
    EXPECT_EQ(WaitExit(program.Pid), 0);
}

TEST(DemoProgram, RefusesBadOptions)
{
    for (const std::vector<std::string>& bad : {std::vector<std::string>{"--site-port", "70000"},
                                               {"--overload-rate", "2"}, {"--frobnicate"}, {"--account", "nocolon"}}) {
        TRunningProgram program = Start(bad);
        EXPECT_TRUE(program.ReadyLine.empty());
        close(program.Stdin);
        // Each bad option ends the program with status 2 before it prints a ready line.
        EXPECT_EQ(WaitExit(program.Pid), 2) << bad[0];
    }
}
