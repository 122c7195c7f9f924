// tallowfen-cli parse on a generated 50 MB result page, within a memory limit far
// below what building the whole JSON document first would need (about 5.8 GB), and
// not far above what the parser itself holds (about 0.6 GB, 0.85 GB with closing tags).
// Labelled "slow": it takes a few seconds.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {
constexpr std::size_t PageBytes = 50'000'000;
constexpr rlim_t AddressSpaceLimit = rlim_t{1536} << 20;

// One big result table, rows of the shape the site serves.
std::string WritePage() {
    const std::string path = testing::TempDir() + "tallowfen-parse-50mb.html";
    std::string page = "<!DOCTYPE html><html><head><title>大页</title><meta name=\"keywords\" content=\"a,b\"></head>"
                       "<body><table class=\"result\">\n";
    char row[512];
    for (int n = 0; page.size() < PageBytes; ++n) {
        const int length = std::snprintf(
            row, sizeof row,
            "<tr class=\"r\"><td class=\"t\"><a href=\"/d/%d.html\" target=\"_blank\" title=\"电影.高清.1080p.mkv\">"
            "电影.高清.蓝光.<b>国语</b>.1080p.mkv</a></td><td class=\"size\">1.%02d GB</td>"
            "<td class=\"date\">2013-07-%02d</td></tr>\n",
            n, n % 100, n % 28 + 1);
        page.append(row, static_cast<std::size_t>(length));
    }
    page += "</table></body></html>\n";
    std::ofstream(path, std::ios::binary) << page;
    return path;
}

struct TRun {
    int Status = -1;
    std::size_t OutBytes = 0;
    std::string Tail;   // the last bytes of standard output
};

TRun RunLimited(const std::string& option, const std::string& page) {
    int pipeFds[2];
    TRun run;
    if (pipe(pipeFds) != 0)
        return run;
    const pid_t child = fork();
    if (child == 0) {
        const rlimit limit{AddressSpaceLimit, AddressSpaceLimit};
        setrlimit(RLIMIT_AS, &limit);
        dup2(pipeFds[1], STDOUT_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        if (option.empty())
            execl(TALLOWFEN_CLI_PATH, TALLOWFEN_CLI_PATH, "parse", page.c_str(), static_cast<char*>(nullptr));
        else
            execl(TALLOWFEN_CLI_PATH, TALLOWFEN_CLI_PATH, "parse", option.c_str(), page.c_str(),
                  static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeFds[1]);
    char buffer[1 << 16];
    ssize_t got;
    while ((got = read(pipeFds[0], buffer, sizeof buffer)) > 0) {
        run.OutBytes += static_cast<std::size_t>(got);
        run.Tail = (run.Tail + std::string(buffer, static_cast<std::size_t>(got)));
        if (run.Tail.size() > 64)
            run.Tail.erase(0, run.Tail.size() - 64);
    }
    close(pipeFds[0]);
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child)
        run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

TEST(ParseMemory, FiftyMegabytePageWithinTheLimit) {
    const std::string page = WritePage();
    for (const std::string option : {"", "--closing"}) {
        SCOPED_TRACE(option);
        const TRun run = RunLimited(option, page);
        EXPECT_EQ(run.Status, 0);
        EXPECT_GT(run.OutBytes, 500'000'000u);
        EXPECT_TRUE(run.Tail.ends_with("\"keywords\": \"a,b\"\n}\n")) << run.Tail;
    }
    std::remove(page.c_str());
}
}  // namespace
