// tallowfen-cli fetch, run as a program against the scripted server.
#include "ScriptedServer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// environ is passed to posix_spawn so the tool runs with the test's environment.
extern char** environ;

namespace {
using TScript = TScriptedServer::TScript;

struct TRun {
    int ExitStatus = -1;
    std::string Out;
    std::string Err;
};

// Binary mode keeps the tool's output byte for byte, including zero bytes and CR.
std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

class CmdFetch : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp fills in the Xs in place, so the array then holds the new directory's path; each
        // test gets its own directory.
        char pattern[] = "/tmp/tallowfen-fetch-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        FDir = pattern;
    }
    void TearDown() override {
        // Only the three names this fixture creates are removed; unlink errors are ignored, so a
        // test that wrote no post file still tears down.
        for (const char* name : {"/out", "/err", "/post"})
            ::unlink((FDir + name).c_str());
        ::rmdir(FDir.c_str());
    }

    // The tool is started without a shell, so arguments need no quoting; standard output and error
    // go to files in FDir, which are read back after the child has exited.
    TRun Run(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {TALLOWFEN_CLI_PATH, "fetch"};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> pointers;
        for (std::string& arg : argv)
            pointers.push_back(arg.data());
        pointers.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // O_TRUNC empties the files, so a second Run in the same test reads only its own output.
        posix_spawn_file_actions_addopen(&actions, 1, (FDir + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, (FDir + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        TRun run;
        pid_t pid = 0;
        // posix_spawn takes pointers[0] as a path, with no PATH search, and returns an error
        // number rather than setting errno.
        const int spawned = ::posix_spawn(&pid, pointers[0], &actions, nullptr, pointers.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(spawned, 0);
        int status = 0;
        // ExitStatus stays -1 when spawning failed or the child ended by a signal.
        if (spawned == 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
            run.ExitStatus = WEXITSTATUS(status);
        run.Out = ReadFile(FDir + "/out");
        run.Err = ReadFile(FDir + "/err");
        return run;
    }

    std::string FDir;
};

TEST_F(CmdFetch, BodyToStdoutStatusToStderr) {
    // The length argument keeps the zero byte; the body is 10 bytes including the 0xff and CRLF,
    // and stdout must carry them unchanged.
    const std::string body("bin\0ary\xff\r\n", 10);
    TScriptedServer server;
    server.AddConnection(TScript::Reply("HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\n" + body));
    const TRun run = Run({"--referer", "http://ref.example/", "--agent", "Fetch/1", server.Url("/p?q=1")});
    EXPECT_EQ(run.ExitStatus, 0);
    EXPECT_EQ(run.Out, body);
    EXPECT_EQ(run.Err, "HTTP 200 OK\n");
    server.Stop();
    // The request lists Accept, Referer, User-Agent and Host in that order, taking the --referer
    // and --agent values.
    EXPECT_EQ(server.Received().at(0),
              "GET /p?q=1 HTTP/1.0\r\nAccept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n"
              "Referer: http://ref.example/\r\nUser-Agent: Fetch/1\r\nHost: 127.0.0.1:" +
                  std::to_string(server.Port()) + "\r\n\r\n");
}

TEST_F(CmdFetch, PostSendsTheFile) {
    std::ofstream(FDir + "/post", std::ios::binary) << "a=1&b=2";
    TScriptedServer server;
    server.AddConnection(TScript::Reply("HTTP/1.0 200 OK\r\n\r\n{\"LoginState\":1}"));
    const TRun run = Run({"--post", FDir + "/post", server.Url("/Login")});
    EXPECT_EQ(run.ExitStatus, 0);
    EXPECT_EQ(run.Out, "{\"LoginState\":1}");
    server.Stop();
    const std::string request = server.Received().at(0);
    EXPECT_TRUE(request.starts_with("POST /Login HTTP/1.0\r\n")) << request;
    // The 7-byte post file is sent as the body right after the header, with a matching
    // Content-Length.
    EXPECT_TRUE(request.ends_with("Content-Length: 7\r\n\r\na=1&b=2")) << request;
}

TEST_F(CmdFetch, FailuresExitWithThree) {
    TScriptedServer server;
    server.AddConnection(TScript::Reply("HTTP/1.0 404 Not Found\r\n\r\nno page"));
    TRun run = Run({server.Url("/gone")});
    EXPECT_EQ(run.ExitStatus, 3);
    // A 404 still prints its body to stdout; stderr gets the status line and then the exception
    // line.
    EXPECT_EQ(run.Out, "no page");
    EXPECT_EQ(run.Err, "HTTP 404 Not Found\nEHttpException 404: Not Found\n");

    TScript silent;
    silent.Stall();
    server.AddConnection(silent);
    run = Run({"--timeout", "1", server.Url("/")});
    EXPECT_EQ(run.ExitStatus, 3);
    // A silent server with --timeout 1 also exits 3; the status shown is 404 with the timeout
    // reason, and the error code is 8.
    EXPECT_EQ(run.Err, "HTTP 404 Request aborted on timeout\nEHttpException 8: Request aborted on timeout\n");
}

// A hostile server can neither end the tool with an allocation of the length it
// announces nor write lines of its own into what the tool prints.
TEST_F(CmdFetch, HostileAnnouncementsStayHarmless) {
    TScriptedServer server;
    server.AddConnection(TScript::Reply("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n"
                                        "Content-Length: 9223372036854775807\r\n\r\n5\r\nhello\r\n0\r\n\r\n"));
    TRun run = Run({server.Url("/")});
    // Chunking wins over the announced length, so only the chunk data "hello" is printed.
    EXPECT_EQ(run.ExitStatus, 0);
    EXPECT_EQ(run.Out, "hello");
    EXPECT_EQ(run.Err, "HTTP 200 OK\n");

    server.AddConnection(TScript::Reply("HTTP/1.0 404 Not\rFORGED-LINE\r\n\r\n"));
    run = Run({server.Url("/")});
    EXPECT_EQ(run.ExitStatus, 3);
    // The bare CR is dropped from the reason, so each stderr message stays one line.
    EXPECT_EQ(run.Err, "HTTP 404 NotFORGED-LINE\nEHttpException 404: NotFORGED-LINE\n");
}

TEST_F(CmdFetch, MaxRelocationsStopsFollowing) {
    TScriptedServer server;
    server.AddConnection(TScript::Reply("HTTP/1.0 302 Found\r\nLocation: /next\r\nContent-Length: 5\r\n\r\nmoved"));
    // With --max-relocations 0 the 302 itself is the result: exit 0, its body printed, and no
    // second connection.
    const TRun run = Run({"--max-relocations", "0", server.Url("/")});
    EXPECT_EQ(run.ExitStatus, 0);
    EXPECT_EQ(run.Out, "moved");
    EXPECT_EQ(run.Err, "HTTP 302 Found\n");
    EXPECT_EQ(server.Accepted(), 1u);
}

TEST_F(CmdFetch, WrongArgumentsAreUsageErrors) {
    // Each case is a bad command line, including a post file that does not exist; all exit 2 with
    // nothing on stdout and a message on stderr.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--timeout", "soon", "http://127.0.0.1:1/"},
        {"--max-relocations"},
        {"--unknown", "http://127.0.0.1:1/"},
        {"http://127.0.0.1:1/a", "http://127.0.0.1:1/b"},
        {"--post", FDir + "/missing", "http://127.0.0.1:1/"},
    };
    for (const std::vector<std::string>& args : cases) {
        const TRun run = Run(args);
        EXPECT_EQ(run.ExitStatus, 2);
        EXPECT_EQ(run.Out, "");
        EXPECT_FALSE(run.Err.empty());
    }
}
}  // namespace
