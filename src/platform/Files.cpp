/*
 * Gives Windows-style file operations on Linux calls. Read-only is derived from the three write
 * permission bits and applied to them. Hidden, system, archive and temporary travel as a decimal
 * number in one user extended attribute, which ReadStoredBits reads and SetFileAttributesAt
 * writes. A move that rename cannot make across file systems falls back to CopyIntoPlace, which
 * carries the attribute along.
 */
#include "platform/Files.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kAttributesXattr = "user.tallowfen.attributes";
// The bits without a Linux counterpart, kept in the extended attribute.
constexpr std::uint32_t kStoredBits =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_TEMPORARY;
// A file with none of these bits counts as read-only; setting read-only clears all three.
constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;

std::string WithSlash(std::string path)
{
    if (path.empty() || path.back() != '/')
        path += '/';
    return path;
}

std::uint32_t ReadStoredBits(const std::string& path)
{
    char text[16];
    // One byte is held back for the terminator added below; the largest value this code stores,
    // 294, needs only three digits.
    const ssize_t length = getxattr(path.c_str(), kAttributesXattr, text, sizeof(text) - 1);
    if (length <= 0)
        return 0;   // no attribute, or a file system without them: nothing stored
    text[length] = '\0';
    // Masked so that a foreign value in the attribute cannot raise the directory, read-only or
    // normal bits.
    return static_cast<std::uint32_t>(std::strtoul(text, nullptr, 10)) & kStoredBits;
}

bool WriteAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// Copies `from` to a temporary file beside `to`, then renames it into place, so
// `to` is never seen half written.
bool CopyIntoPlace(const std::string& from, const std::string& to)
{
    const int source = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0)
        return false;
    struct stat info {};
    if (fstat(source, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(source);
        return false;
    }
    std::string tempName = to + ".XXXXXX";
    std::vector<char> tempBuffer(tempName.begin(), tempName.end());
    tempBuffer.push_back('\0');
    // mkostemp fills in the six X's and creates the file for its owner alone; the real name is
    // copied back for the rename and the cleanup.
    const int target = mkostemp(tempBuffer.data(), O_CLOEXEC);
    if (target < 0) {
        close(source);
        return false;
    }
    tempName = tempBuffer.data();
    bool ok = true;
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(source, buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 || (got > 0 && !WriteAll(target, buffer, static_cast<std::size_t>(got))))
            ok = false;
        if (got <= 0)
            break;
    }
    // The copy takes the source's permission bits, read-only ones included, only after all data is
    // written.
    ok = ok && fchmod(target, info.st_mode & 07777) == 0;
    ok = ok && fsync(target) == 0;
    char stored[16];
    const ssize_t storedLength = fgetxattr(source, kAttributesXattr, stored, sizeof(stored));
    if (ok && storedLength > 0)
        fsetxattr(target, kAttributesXattr, stored, static_cast<std::size_t>(storedLength), 0);   // best effort, as when set
    close(source);
    // The close is checked too, and it stands before the && so the descriptor closes even when ok
    // is already false.
    ok = close(target) == 0 && ok;
    ok = ok && rename(tempName.c_str(), to.c_str()) == 0;
    if (!ok) {
        unlink(tempName.c_str());
        return false;
    }
    // The source is removed only after the rename; if that unlink fails the result is false
    // although the copy is in place.
    return unlink(from.c_str()) == 0;
}

} // namespace

std::string GetExePath()
{
    std::vector<char> buffer(PATH_MAX);
    for (;;) {
        // readlink neither terminates nor reports truncation, so a result that fills the whole
        // buffer may be cut short and the buffer doubles.
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0)
            return {};
        if (static_cast<std::size_t>(length) < buffer.size())
            return std::string(buffer.data(), static_cast<std::size_t>(length));
        buffer.resize(buffer.size() * 2);
    }
}

std::string GetExeDir()
{
    const std::string path = GetExePath();
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string GetSystemTempDir()
{
    const char* tmp = std::getenv("TMPDIR");
    return WithSlash(tmp && *tmp ? tmp : "/tmp");
}

bool FileExists(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool DirectoryExists(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool ForceDirectories(const std::string& path)
{
    if (path.empty())
        return false;
    std::string current;
    std::size_t start = 0;
    // Creates each prefix before a slash, then the whole path. The empty prefix from a leading "/"
    // is skipped, and a component that already exists is no error.
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string::npos)
            slash = path.size();
        current = path.substr(0, slash);
        if (!current.empty() && mkdir(current.c_str(), 0777) != 0 && errno != EEXIST)
            return false;
        start = slash + 1;
    }
    // Checked again because EEXIST also comes back when a component is an existing file.
    return DirectoryExists(path);
}

bool MoveFileReplace(const std::string& from, const std::string& to)
{
    if (rename(from.c_str(), to.c_str()) == 0)
        return true;
    if (errno != EXDEV)
        return false;
    return CopyIntoPlace(from, to);
}

bool DeleteFileAt(const std::string& path)
{
    return unlink(path.c_str()) == 0;
}

std::uint32_t GetFileAttributesAt(const std::string& path)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        return INVALID_FILE_ATTRIBUTES;
    std::uint32_t attributes = ReadStoredBits(path);
    if (S_ISDIR(info.st_mode))
        attributes |= FILE_ATTRIBUTE_DIRECTORY;
    if ((info.st_mode & kWriteBits) == 0)
        attributes |= FILE_ATTRIBUTE_READONLY;
    return attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
}

bool SetFileAttributesAt(const std::string& path, std::uint32_t attributes)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        return false;
    mode_t mode = info.st_mode & 07777;
    if (attributes & FILE_ATTRIBUTE_READONLY)
        mode &= ~kWriteBits;
    else if ((mode & kWriteBits) == 0)
        mode |= S_IWUSR;
    if (mode != (info.st_mode & 07777) && chmod(path.c_str(), mode) != 0)
        return false;

    // Hidden, system, archive and temporary are best effort: a file system without
    // user extended attributes just drops them.
    const std::uint32_t stored = attributes & kStoredBits;
    if (stored == 0) {
        // Removed when nothing is to be stored, so stale bits are not read back; a failure here,
        // such as no attribute present, is ignored.
        removexattr(path.c_str(), kAttributesXattr);
    } else {
        const std::string text = std::to_string(stored);
        setxattr(path.c_str(), kAttributesXattr, text.data(), text.size(), 0);
    }
    return true;
}
