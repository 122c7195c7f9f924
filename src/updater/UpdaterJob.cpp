/*
 * Carries out the updater's work in the order nau calls it: parse the unquoted client folder and
 * file name, poll /proc until no other process runs the client's executable, copy each update-list
 * entry from the staging folder into the client folder, and spawn the client again. The list is
 * read only when it is a regular file, not a link, owned by the effective user; it is split on
 * CRLF, and each entry must lie below T of the named client folder. Each copy goes through a
 * temporary file and a rename, so a target is either the old file or the complete new one, and
 * failed entries are written back to the list.
 */
#include "updater/UpdaterJob.h"

#include "platform/Files.h"
#include "platform/TextCodec.h"
#include "update/PackageItemPaths.h"
#include "update/UpdatePaths.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <thread>

// Passed to posix_spawn so the client inherits the updater's environment.
extern char** environ;

namespace {
constexpr std::chrono::milliseconds PollInterval{50};

// The /proc exe link holds a resolved path, so the client path is resolved the same way before
// comparing; if realpath fails, the path is compared as given.
std::string Canonical(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

// readlink adds no terminator, so the string is built from the returned length; any error gives an
// empty string, so a process whose link cannot be read counts as not running the client.
std::string LinkTarget(const std::string& link) {
    char target[PATH_MAX];
    const ssize_t length = readlink(link.c_str(), target, sizeof target);
    return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : std::string();
}

// Processes other than this one whose executable is `canonicalPath`. A process that has
// ended but is not yet reaped shows no executable, so it counts as ended.
bool ClientRuns(const std::string& canonicalPath) {
    // Without /proc the client counts as ended, so WaitForClientExit returns true at once.
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return false;
    const std::string self = std::to_string(getpid());
    bool found = false;
    while (const dirent* entry = readdir(proc)) {
        const std::string name = entry->d_name;
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos || name == self) continue;
        if (LinkTarget("/proc/" + name + "/exe") == canonicalPath) {
            found = true;
            break;
        }
    }
    closedir(proc);
    return found;
}

std::string ErrorText(const std::string& what) { return what + ": " + std::strerror(errno); }

// write may take fewer bytes than asked, so it loops; EINTR retries, and any other non-positive
// count is a failure.
bool WriteAll(int handle, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = write(handle, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// Copies `from` over `to` through a temporary file beside `to`; an empty result is success.
std::string CopyIntoPlace(const std::string& from, const std::string& to) {
    // O_NOFOLLOW refuses a staged path that is a symbolic link, and the fstat check then refuses
    // anything but a regular file.
    const int source = open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (source < 0) return ErrorText("cannot open the staged file");
    struct stat info {};
    if (fstat(source, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(source);
        return "the staged file is not a regular file";
    }
    const std::string folder = to.substr(0, to.rfind('/') + 1);
    if (!DirectoryExists(folder) && !ForceDirectories(folder)) {
        // The reason is built before close, which could change errno.
        const std::string reason = ErrorText("cannot create the folder " + folder);
        close(source);
        return reason;
    }
    // mkostemp fills the six X's with a unique suffix and creates the file exclusively, so no
    // existing file is written over.
    std::string temp = to + ".nauXXXXXX";
    const int target = mkostemp(temp.data(), O_CLOEXEC);
    if (target < 0) {
        const std::string reason = ErrorText("cannot create a file beside the target");
        close(source);
        return reason;
    }
    std::string reason;
    char buffer[65536];
    // Reads to end of file (a count of zero) or the first error, retrying reads interrupted by a
    // signal.
    for (;;) {
        const ssize_t got = read(source, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) reason = ErrorText("cannot read the staged file");
        else if (got > 0 && !WriteAll(target, buffer, static_cast<std::size_t>(got))) reason = ErrorText("cannot write");
        if (got <= 0 || !reason.empty()) break;
    }
    // Masking with 0777 drops the set-id and sticky bits but keeps the staged file's executable
    // bits.
    if (reason.empty() && fchmod(target, info.st_mode & 0777) != 0) reason = ErrorText("cannot set the permissions");
    // Flushed before the rename so the target's data is on disk once the name points to it.
    if (reason.empty() && fsync(target) != 0) reason = ErrorText("cannot flush");
    close(source);
    // close can report a delayed write error, so its result counts when no earlier reason is set.
    if (close(target) != 0 && reason.empty()) reason = ErrorText("cannot write");
    if (reason.empty() && rename(temp.c_str(), to.c_str()) != 0) reason = ErrorText("cannot put the file in place");
    // Only the rename touches the target, so on any failure removing the temporary file leaves the
    // old target as it was.
    if (!reason.empty()) unlink(temp.c_str());
    return reason;
}

// Splits on CRLF and drops empty entries: "a\r\n\r\nb" gives "a" and "b", and a trailing CRLF adds
// nothing.
std::vector<std::string> SplitList(const std::string& bytes) {
    std::vector<std::string> entries;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find("\r\n", start);
        if (end == std::string::npos) end = bytes.size();
        if (end > start) entries.push_back(bytes.substr(start, end - start));
        start = end + 2;
    }
    return entries;
}

// The list's bytes when it is a regular file of this user; false otherwise.
bool ReadOwnList(const std::string& listFileName, std::string& bytes, std::string& problem) {
    // A missing list is not a problem, just an empty result; other open errors, including a link
    // refused by O_NOFOLLOW, become the problem text.
    const int handle = open(listFileName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (handle < 0) {
        if (errno != ENOENT) problem = ErrorText("cannot open the update list " + listFileName);
        return false;
    }
    struct stat info {};
    if (fstat(handle, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid()) {
        close(handle);
        problem = "the update list " + listFileName + " is not a file of this user; left alone";
        return false;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(handle, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        // A read error sets the problem, so false is returned and no partly read entry is applied.
        if (got < 0) problem = ErrorText("cannot read the update list " + listFileName);
        if (got <= 0) break;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    close(handle);
    return problem.empty();
}

void RewriteList(const std::string& listFileName, const std::vector<TUpdaterFailure>& failed,
                 std::string& problem) {
    // With nothing failed the list is deleted; a list already gone is not a problem.
    if (failed.empty()) {
        if (unlink(listFileName.c_str()) != 0 && errno != ENOENT)
            problem = ErrorText("cannot delete the update list " + listFileName);
        return;
    }
    std::string bytes;
    for (const TUpdaterFailure& failure : failed) {
        if (!bytes.empty()) bytes += "\r\n";
        bytes += failure.Entry;
    }
    // Without O_CREAT, a list removed since it was read is reported as a problem, not recreated;
    // entries go back in their original bytes, CRLF-joined.
    const int handle = open(listFileName.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    if (handle < 0 || !WriteAll(handle, bytes.data(), bytes.size()))
        problem = ErrorText("cannot rewrite the update list " + listFileName);
    if (handle >= 0) close(handle);
}
}  // namespace

// For the arguments "/home/a", "b/", "client", the joined text is "/home/a b/ client", the last "/
// " is at 9, ClientDir is "/home/a b/" and the name is "client". The npos test comes first, so
// front() never runs on an empty string.
bool ParseUpdaterArguments(const std::vector<std::string>& args, TUpdaterRequest& request) {
    std::string joined;
    for (const std::string& arg : args) {
        if (!joined.empty()) joined += ' ';
        joined += arg;
    }
    const std::size_t split = joined.rfind("/ ");
    if (split == std::string::npos || joined.front() != '/') return false;
    request.ClientDir = joined.substr(0, split + 1);
    request.ClientFileName = joined.substr(split + 2);
    return !request.ClientFileName.empty() && request.ClientFileName.find('/') == std::string::npos;
}

// The deadline is checked only while the client still runs, so a client found ended on the last
// poll still counts as ended.
bool WaitForClientExit(const std::string& clientPath, std::chrono::milliseconds bound) {
    const std::string canonical = Canonical(clientPath);
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (ClientRuns(canonical)) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(PollInterval);
    }
    return true;
}

TUpdaterResult ApplyUpdateList(const std::string& listFileName, const std::string& clientDir) {
    TUpdaterResult result;
    std::string bytes;
    // When the list cannot be read, nothing is copied and the list is not rewritten.
    if (!ReadOwnList(listFileName, bytes, result.ListProblem)) return result;

    // Entries are accepted only below T of the folder named on the command line, whatever folder
    // the list itself names.
    const std::string staging = UpdateFoldersOf(clientDir).StagingDir;
    for (const std::string& entry : SplitList(bytes)) {
        // Entries are in the ANSI code page as the installer writes them, so they are turned back
        // into UTF-8 before the prefix test.
        const std::string path = Utf16ToUtf8(AnsiToUnicode(entry));
        const TPathParts relative =
            path.starts_with(staging) ? SplitItemPath(Utf8ToUtf16(path.substr(staging.size()))) : TPathParts();
        if (!StaysInsideStaging(relative)) {
            result.Failed.push_back({entry, "not a file below the staging folder " + staging});
            continue;
        }
        // Both paths are rebuilt from the checked parts rather than taken from the entry text.
        const std::string source = staging + JoinPathParts(relative);
        const std::string target = clientDir + JoinPathParts(relative);
        if (std::string reason = CopyIntoPlace(source, target); !reason.empty()) {
            result.Failed.push_back({entry, reason});
            continue;
        }
        unlink(source.c_str());   // a staged copy left behind only takes room
        result.Copied.push_back(target);
    }
    // Runs after every entry is tried, leaving exactly the failed entries in the list.
    RewriteList(listFileName, result.Failed, result.ListProblem);
    return result;
}

bool StartClient(const std::string& clientPath) {
    std::string program = clientPath;
    // posix_spawn takes a mutable argv, hence the copy; the client gets its full path as argv[0]
    // and no other argument.
    char* argv[] = {program.data(), nullptr};
    pid_t pid = 0;
    // Not waited for: this program ends next, and the client lives on without it.
    return posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) == 0;
}
