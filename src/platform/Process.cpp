#include "platform/Process.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

using TClock = std::chrono::steady_clock;

class TFileDescriptor {
public:
    TFileDescriptor() = default;
    ~TFileDescriptor() { Close(); }
    TFileDescriptor(const TFileDescriptor&) = delete;
    TFileDescriptor& operator=(const TFileDescriptor&) = delete;
    int Get() const { return FFd; }
    bool IsOpen() const { return FFd >= 0; }
    void Close() { Reset(-1); }
    void Reset(int fd)
    {
        if (FFd >= 0)
            close(FFd);
        FFd = fd;
    }

private:
    int FFd = -1;
};

// Both ends close on exec, so a program started meanwhile by another thread never
// holds them open; the child's own copies are made by dup2 in the spawn actions.
bool MakePipe(TFileDescriptor& readEnd, TFileDescriptor& writeEnd)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return false;
    readEnd.Reset(fds[0]);
    writeEnd.Reset(fds[1]);
    return true;
}

void SetNonBlocking(int fd)
{
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0)
        fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

std::string NameOf(const std::string& entry)
{
    return entry.substr(0, entry.find('='));
}

std::vector<std::string> MergedEnvironment(const std::vector<std::string>& overrides)
{
    std::vector<std::string> merged;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string inherited(*entry);
        const bool replaced = std::any_of(overrides.begin(), overrides.end(), [&](const std::string& o) {
            return NameOf(o) == NameOf(inherited);
        });
        if (!replaced)
            merged.push_back(inherited);
    }
    merged.insert(merged.end(), overrides.begin(), overrides.end());
    return merged;
}

std::vector<char*> PointersOf(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (std::string& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Blocks SIGPIPE on this thread while the run writes into the program's input, so a
// program that has stopped reading turns the write into EPIPE instead of ending the
// caller. A SIGPIPE that such a write left pending is taken back before the old mask
// returns.
class TSigpipeBlock {
public:
    TSigpipeBlock()
    {
        sigemptyset(&FPipeOnly);
        sigaddset(&FPipeOnly, SIGPIPE);
        FWasPending = IsPending();
        pthread_sigmask(SIG_BLOCK, &FPipeOnly, &FOldMask);
    }
    ~TSigpipeBlock()
    {
        if (!FWasPending && IsPending()) {
            const timespec noWait {};
            while (sigtimedwait(&FPipeOnly, nullptr, &noWait) < 0 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &FOldMask, nullptr);
    }
    TSigpipeBlock(const TSigpipeBlock&) = delete;
    TSigpipeBlock& operator=(const TSigpipeBlock&) = delete;

private:
    static bool IsPending()
    {
        sigset_t pending;
        sigemptyset(&pending);
        sigpending(&pending);
        return sigismember(&pending, SIGPIPE) == 1;
    }
    sigset_t FPipeOnly {};
    sigset_t FOldMask {};
    bool FWasPending = false;
};

// The child gets standard input from `input`, standard output and standard error into
// `output`, an empty signal mask and SIGPIPE at its default action, whatever this
// thread has set.
bool Spawn(const TProcessRun& run, int input, int output, pid_t& pid)
{
    std::vector<std::string> arguments = run.Arguments;
    std::vector<std::string> environment = MergedEnvironment(run.Environment);
    std::vector<char*> argv = PointersOf(arguments);
    std::vector<char*> envp = PointersOf(environment);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output, STDERR_FILENO);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t pipeOnly;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &pipeOnly);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    const int error = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return error == 0;
}

int WaitForExit(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Milliseconds left before the deadline for poll: -1 without one, never below 0.
int PollWait(bool hasDeadline, TClock::time_point deadline)
{
    if (!hasDeadline)
        return -1;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 60000));
}

bool IsExecutableFile(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

} // namespace

TProcessResult RunProcess(const TProcessRun& run)
{
    TProcessResult result;
    if (run.Arguments.empty() || run.Arguments.front().empty())
        return result;
    TFileDescriptor childInput, input, output, childOutput;
    if (!MakePipe(childInput, input) || !MakePipe(output, childOutput))
        return result;

    TSigpipeBlock sigpipeBlock;
    pid_t pid = 0;
    if (!Spawn(run, childInput.Get(), childOutput.Get(), pid))
        return result;
    result.Started = true;
    childInput.Close();
    childOutput.Close();
    SetNonBlocking(input.Get());
    SetNonBlocking(output.Get());

    const bool hasDeadline = run.TimeoutMs > 0;
    const TClock::time_point deadline = TClock::now() + std::chrono::milliseconds(run.TimeoutMs);
    std::size_t written = 0;
    if (run.Input.empty())
        input.Close();
    char buffer[16384];
    while (output.IsOpen()) {
        pollfd fds[2] {};
        nfds_t count = 0;
        fds[count++] = {output.Get(), POLLIN, 0};
        if (input.IsOpen())
            fds[count++] = {input.Get(), POLLOUT, 0};
        const int wait = PollWait(hasDeadline, deadline);
        if (hasDeadline && wait == 0) {
            result.TimedOut = true;
            break;
        }
        const int ready = poll(fds, count, wait);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            result.TimedOut = true;   // cannot watch the program any more: end it like a hang
            break;
        }
        if (count == 2 && fds[1].revents != 0) {
            const ssize_t n = write(input.Get(), run.Input.data() + written, run.Input.size() - written);
            if (n > 0)
                written += static_cast<std::size_t>(n);
            // EPIPE: the program stopped reading; what it did not take is dropped.
            if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == run.Input.size())
                input.Close();
        }
        if (fds[0].revents != 0) {
            const ssize_t n = read(output.Get(), buffer, sizeof(buffer));
            if (n > 0)
                result.Output.append(buffer, static_cast<std::size_t>(n));
            else if (n == 0 || (errno != EAGAIN && errno != EINTR))
                output.Close();
        }
    }
    input.Close();
    // A program that closed its output early may still run: the deadline holds for it too.
    while (!result.TimedOut && hasDeadline) {
        int status = 0;
        const pid_t ended = waitpid(pid, &status, WNOHANG);
        if (ended == pid) {
            result.ExitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return result;
        }
        if (ended < 0 && errno != EINTR)
            return result;
        if (TClock::now() >= deadline)
            result.TimedOut = true;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (result.TimedOut)
        kill(pid, SIGKILL);   // our own child, known by its id
    output.Close();
    result.ExitStatus = WaitForExit(pid);
    return result;
}

std::string FindProgram(const std::string& name)
{
    if (name.empty())
        return {};
    if (name.find('/') != std::string::npos)
        return IsExecutableFile(name) ? name : std::string();
    const char* path = std::getenv("PATH");
    const std::string folders = path != nullptr ? path : "/bin:/usr/bin";
    std::size_t start = 0;
    for (;;) {
        const std::size_t colon = folders.find(':', start);
        const std::string folder = folders.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        // An empty entry stands for the current folder.
        const std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + name;
        if (IsExecutableFile(candidate))
            return candidate;
        if (colon == std::string::npos)
            return {};
        start = colon + 1;
    }
}
