// tallowfen-cli search that fails: the reason goes to standard error, standard
// output stays the worker messages.
#include "ScriptedServer.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {
using TScript = TScriptedServer::TScript;

// Status is -1 when popen fails or the program does not exit normally. Out and Err hold the raw
// bytes of standard output and standard error.
struct TRun {
    int Status = -1;
    std::string Out;
    std::string Err;
};

// Runs the CLI through the shell, with the site pointed at siteRoot. Standard output is read from
// the pipe. Standard error goes to a temporary file, which is read back after pclose and then
// deleted.
TRun RunSearch(const std::string& siteRoot) {
    const std::string errFile = testing::TempDir() + "tallowfen-search-err.txt";
    // The statistics post goes to a reserved name that is refused at once.
    const std::string command = "TALLOWFEN_SITE_URL='" + siteRoot + "' TALLOWFEN_ACCOUNT_URL=http://account.invalid '" +
                                TALLOWFEN_CLI_PATH + "' search abc 2>'" + errFile + "'";
    TRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return run;
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        run.Out.append(buffer, got);
    const int status = pclose(pipe);
    run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ostringstream err;
    err << std::ifstream(errFile, std::ios::binary).rdbuf();
    run.Err = err.str();
    std::remove(errFile.c_str());
    return run;
}

TEST(CliSearch, FailureReasonGoesToStandardError) {
    TScriptedServer site;
    // The site answers its only connection with a 503, so the search fails. Exit code 3 is
    // expected, and standard output must hold only the worker messages: a code message and then an
    // empty summary. Standard error must hold one reason line, made from the status text.
    site.AddConnection(TScript::Reply("HTTP/1.0 503 Service Unavailable\r\n\r\nbusy"));
    const TRun run = RunSearch(site.Url(""));
    EXPECT_EQ(run.Status, 3);
    EXPECT_EQ(run.Out, "{\"code\":3}\n{\"total\":0,\"pageCount\":0,\"currentPage\":1,\"fetchPassCount\":0}\n");
    EXPECT_EQ(run.Err, "tallowfen-cli: search failed: Service Unavailable\n");
}
}  // namespace
