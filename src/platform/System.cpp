#include "platform/System.h"

#include "platform/Process.h"

#include <cerrno>
#include <chrono>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <time.h>
#include <vector>

extern char** environ;

namespace {

// Starts the program without waiting; a detached thread reaps it when it exits, so
// no zombie stays behind and SIGCHLD keeps its default handling. `args` holds the
// program's path first; posix_spawnp looks a name without "/" up in PATH.
bool SpawnDetached(const std::vector<std::string>& args)
{
    if (args.empty() || args.front().empty())
        return false;
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    std::thread([pid] {
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

// The rest of a command line after its program, cut at every blank.
std::vector<std::string> SplitAtEveryBlank(const std::string& rest)
{
    std::vector<std::string> pieces;
    if (rest.empty())
        return pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t blank = rest.find(' ', start);
        pieces.push_back(rest.substr(start, blank == std::string::npos ? std::string::npos : blank - start));
        if (blank == std::string::npos)
            return pieces;
        start = blank + 1;
    }
}

} // namespace

std::uint32_t GetTickCount()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const auto ms = static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<std::uint32_t>(ms);
}

void SleepMs(std::uint32_t milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

std::vector<std::string> SplitCommandLine(const std::string& commandLine)
{
    const std::size_t begin = commandLine.find_first_not_of(' ');
    if (begin == std::string::npos)
        return {};
    const std::string line = commandLine.substr(begin);
    // Each prefix that ends before a blank, shortest first, then the whole line.
    for (std::size_t end = line.find(' '); ; end = line.find(' ', end + 1)) {
        const std::string candidate = line.substr(0, end);
        if (const std::string program = FindProgram(candidate); !program.empty()) {
            std::vector<std::string> args {program};
            if (end != std::string::npos) {
                const std::vector<std::string> rest = SplitAtEveryBlank(line.substr(end + 1));
                args.insert(args.end(), rest.begin(), rest.end());
            }
            return args;
        }
        if (end == std::string::npos)
            return {};
    }
}

bool StartProcess(const std::string& commandLine)
{
    return SpawnDetached(SplitCommandLine(commandLine));
}

bool OpenWebPage(const std::string& url)
{
    return SpawnDetached({"xdg-open", url});
}
