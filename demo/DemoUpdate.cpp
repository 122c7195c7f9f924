/*
 * Builds the update package and serves the stored description and package over HTTP. A folder is
 * packed by an external 7z process into a scratch folder, the archive is read back and the version
 * trailer is appended. BuildUpdatePackage checks its inputs, runs 7z through Run7z and, on
 * failure, raises an Exception carrying 7z's own output from its log file. The scratch folder and
 * its contents are removed when BuildUpdatePackage returns or throws. The two handlers read the
 * files from TDemoState on each request, so a later SetUpdateFiles changes what the next request
 * gets.
 */
#include "DemoUpdate.h"

#include "DemoState.h"
#include "common/FunLib.h"
#include "platform/Exception.h"

#include <httplib.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// A fresh folder below the temporary folder, removed with everything in it on scope exit.
class TScratchFolder {
public:
    TScratchFolder()
    {
        // mkdtemp replaces the six X characters in place, which is why the pattern is a writable
        // std::string.
        std::string pattern = (fs::temp_directory_path() / "tallowfen-demo-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw Exception("cannot create a temporary folder: " + std::string(std::strerror(errno)));
        FPath = pattern;
    }
    ~TScratchFolder()
    {
        std::error_code ignored;  // a folder left behind in the temporary folder harms nobody
        fs::remove_all(FPath, ignored);
    }
    TScratchFolder(const TScratchFolder&) = delete;
    TScratchFolder& operator=(const TScratchFolder&) = delete;
    const fs::path& Path() const { return FPath; }

private:
    fs::path FPath;
};

std::string ReadWholeFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Exception("cannot read " + path.string());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs 7z in `folder` with its output in `log`; the exit status, or an exception when it cannot start.
int Run7z(const fs::path& folder, const std::vector<std::string>& arguments, const fs::path& log)
{
    posix_spawn_file_actions_t actions;
    if (const int error = posix_spawn_file_actions_init(&actions); error != 0)
        throw Exception("cannot prepare 7z: " + std::string(std::strerror(error)));
    // The child's standard input reads /dev/null, and its standard output goes to the log (created
    // or emptied, mode 0600). Standard error is a copy of standard output. Each step runs only
    // when the one before succeeded, and the first error code is the one reported.
    int prepared = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (prepared == 0) prepared = posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (prepared == 0) prepared = posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // The child changes into `folder` before 7z starts, so the relative "*" argument names that
    // folder's items.
    if (prepared == 0) prepared = posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    if (prepared != 0) {
        posix_spawn_file_actions_destroy(&actions);
        throw Exception("cannot prepare 7z: " + std::string(std::strerror(prepared)));
    }

    std::vector<char*> argv;
    std::string program = "7z";
    argv.push_back(program.data());
    // argv needs non-const char pointers. Copies of the arguments give writable buffers that live
    // until the spawn is done.
    std::vector<std::string> copies = arguments;
    for (auto& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);

    // Item names are written in the locale's charset: make it UTF-8 whatever ours is.
    std::vector<std::string> environment;
    // Every inherited LC_ALL entry is dropped, so exactly one LC_ALL, the UTF-8 one, reaches 7z.
    for (char** entry = environ; *entry; ++entry)
        if (std::strncmp(*entry, "LC_ALL=", 7) != 0) environment.emplace_back(*entry);
    environment.emplace_back("LC_ALL=C.UTF-8");
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    pid_t pid = 0;
    // posix_spawnp searches PATH for 7z and returns an error number instead of setting errno.
    const int started = posix_spawnp(&pid, "7z", &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) throw Exception("cannot start 7z (p7zip-full): " + std::string(std::strerror(started)));
    int status = 0;
    // waitpid is retried when a signal interrupts it; any other error loses the child.
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) throw Exception("lost the 7z process: " + std::string(std::strerror(errno)));
    // A child ended by a signal reports 128 plus the signal number, as shells do, so any non-zero
    // status means failure of either kind.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

std::string AppendVersionTrailer(std::string archive, std::string_view versionText)
{
    // The length field holds the size of the version text. Example: "1.0.3" appends those five
    // bytes, then 05 00 00 00 with the lowest byte first, then FileTailMarker.
    const auto length = static_cast<std::uint32_t>(versionText.size());
    archive.append(versionText);
    for (int shift = 0; shift < 32; shift += 8) archive += static_cast<char>((length >> shift) & 0xFF);
    archive.append(FileTailMarker);
    return archive;
}

std::string BuildUpdatePackage(const std::string& folder, std::string_view versionText, const std::string& password)
{
    // All inputs are checked before 7z runs. An error while inspecting the folder leaves
    // is_directory false, so it counts as a missing folder.
    if (password.empty()) throw Exception("the package password is empty");
    std::error_code error;
    if (!fs::is_directory(folder, error)) throw Exception("no package folder " + folder);
    if (fs::is_empty(folder, error)) throw Exception("the package folder " + folder + " is empty");

    TScratchFolder scratch;
    const fs::path archive = scratch.Path() / "package.7z";
    const fs::path log = scratch.Path() / "7z.log";
    // -t7z with a password and without -mhe: contents encrypted, item names readable.
    // "*" is 7z's own wildcard (no shell here): every item of the folder, hidden ones
    // included, with sub-folders recursed.
    const int status = Run7z(folder, {"a", "-t7z", "-mx=1", "-bd", "-y", "-p" + password, archive.string(), "*"}, log);
    // On failure the log supplies the message. When even that cannot be read, "(no output)" takes
    // its place so the status still reaches the caller.
    if (status != 0) {
        std::string output;
        try {
            output = ReadWholeFile(log);
        } catch (const Exception&) {
            output = "(no output)";
        }
        throw Exception("7z failed with status " + std::to_string(status) + ": " + output);
    }
    // The archive is read while the scratch folder still exists; the folder is removed only as
    // this function returns.
    return AppendVersionTrailer(ReadWholeFile(archive), versionText);
}

void RegisterUpdateHandlers(httplib::Server& server, TDemoState& state)
{
    server.Get(R"(/Update/Client\.nu)", [&state](const httplib::Request&, httplib::Response& res) {
        // A copy of the files is taken for each request. Through that copy, the shared package
        // buffer stays alive even if the state swaps in new files meanwhile.
        const auto files = state.UpdateFiles();
        if (!files.VersionText) {
            res.status = 404;
            return;
        }
        res.set_content(*files.VersionText, "text/plain");
    });
    server.Get(R"(/Update/Client\.nup)", [&state](const httplib::Request&, httplib::Response& res) {
        const auto files = state.UpdateFiles();
        if (!files.Package) {
            res.status = 404;
            return;
        }
        res.set_content(*files.Package, "application/octet-stream");
    });
}
