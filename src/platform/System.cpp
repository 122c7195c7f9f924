#include "platform/System.h"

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
// no zombie stays behind and SIGCHLD keeps its default handling.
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

bool StartProcess(const std::string& commandLine)
{
    std::vector<std::string> args;
    std::size_t pos = 0;
    while (pos < commandLine.size()) {
        const std::size_t blank = commandLine.find(' ', pos);
        const std::size_t end = blank == std::string::npos ? commandLine.size() : blank;
        if (end > pos)
            args.push_back(commandLine.substr(pos, end - pos));
        pos = end + 1;
    }
    return SpawnDetached(args);
}

bool OpenWebPage(const std::string& url)
{
    return SpawnDetached({"xdg-open", url});
}
