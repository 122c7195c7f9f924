#include "platform/IniFile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::string_view kNewLine = "\r\n";
constexpr const char* kAttributesXattr = "user.tallowfen.attributes";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y + 32);
        if (x != y)
            return false;
    }
    return true;
}

// One line of the file: its bytes without the line end, and where it starts and ends
// (End includes the line end, if there is one).
struct TLine {
    std::string_view Text;
    std::size_t Start = 0;
    std::size_t End = 0;
    bool HasLineEnd = false;
};

std::vector<TLine> SplitLines(std::string_view content)
{
    std::vector<TLine> lines;
    std::size_t start = 0;
    while (start < content.size()) {
        const std::size_t lf = content.find('\n', start);
        TLine line;
        line.Start = start;
        line.HasLineEnd = lf != std::string_view::npos;
        line.End = line.HasLineEnd ? lf + 1 : content.size();
        std::size_t textEnd = line.HasLineEnd ? lf : content.size();
        if (textEnd > start && content[textEnd - 1] == '\r')
            --textEnd;
        line.Text = content.substr(start, textEnd - start);
        lines.push_back(line);
        start = line.End;
    }
    return lines;
}

// The name of a section header line, or nothing when the line is not one.
bool SectionName(std::string_view text, std::string_view& name)
{
    text = Trim(text);
    if (text.empty() || text.front() != '[')
        return false;
    text.remove_prefix(1);
    const std::size_t close = text.find(']');
    name = Trim(close == std::string_view::npos ? text : text.substr(0, close));
    return true;
}

bool KeyLine(std::string_view text, std::string_view& key, std::string_view& value)
{
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos)
        return false;
    key = Trim(text.substr(0, equals));
    value = Trim(text.substr(equals + 1));
    return true;
}

// Where a section and a key stand in the file; indexes into the lines.
struct TLocation {
    bool SectionFound = false;
    std::size_t LastContentLine = 0;   // the header, or the section's last non-blank line
    bool KeyFound = false;
    std::size_t KeyLine = 0;
    std::string_view Value;
};

TLocation Locate(const std::vector<TLine>& lines, std::string_view section, std::string_view key)
{
    TLocation where;
    bool inSection = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string_view name;
        if (SectionName(lines[i].Text, name)) {
            if (where.SectionFound)
                break;   // the first section of that name is the one used
            inSection = SameName(name, section);
            if (inSection) {
                where.SectionFound = true;
                where.LastContentLine = i;
            }
            continue;
        }
        if (!inSection)
            continue;
        if (!Trim(lines[i].Text).empty())
            where.LastContentLine = i;
        std::string_view lineKey, value;
        if (!where.KeyFound && KeyLine(lines[i].Text, lineKey, value) && SameName(lineKey, key)) {
            where.KeyFound = true;
            where.KeyLine = i;
            where.Value = value;
        }
    }
    return where;
}

// Reads the whole file; a missing file reads as empty. False when it exists but
// cannot be read.
bool ReadWholeFile(const std::string& fileName, std::string& content)
{
    content.clear();
    const int fd = open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT;
    char buffer[8192];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            close(fd);
            return false;
        }
        if (got == 0)
            break;
        content.append(buffer, static_cast<std::size_t>(got));
    }
    close(fd);
    return true;
}

bool WriteAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t written = write(fd, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// The mode a file created now gets: 0666 less the umask. The umask is read, not set
// and restored, which would race with every other thread creating files.
mode_t NewFileMode()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0)
            return 0666 & ~static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
    }
    return 0600;   // without the umask, the narrowest mode the owner can still use
}

// Writes `content` to a temporary file in the file's folder and renames it over the
// file, so a crash leaves either the old or the new file, never half of one. The new
// file keeps the old one's permissions and stored attributes (a new one gets the mode
// of any new file).
bool ReplaceFile(const std::string& fileName, std::string_view content, const struct stat* old)
{
    // The temporary file is the owner's alone until it is complete: the file may hold
    // a password, and whoever opens it meanwhile could read it later through that handle.
    static std::atomic<unsigned> counter{0};
    std::string tempName;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        tempName = fileName + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
        fd = open(tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;
    const mode_t finalMode = old ? (old->st_mode & 07777) : NewFileMode();
    bool ok = WriteAll(fd, content) && fchmod(fd, finalMode) == 0 && fsync(fd) == 0;
    if (ok && old) {
        char stored[16];
        const ssize_t length = getxattr(fileName.c_str(), kAttributesXattr, stored, sizeof(stored));
        if (length > 0)
            fsetxattr(fd, kAttributesXattr, stored, static_cast<std::size_t>(length), 0);   // best effort, as when set
    }
    ok = close(fd) == 0 && ok;
    ok = ok && rename(tempName.c_str(), fileName.c_str()) == 0;
    if (!ok)
        unlink(tempName.c_str());
    return ok;
}

// Writers of one file take turns: inside the process by a mutex per file (a lock
// emulated by the file system may not tell this process's threads apart), and
// between processes by flock on the file. A file that does not exist yet is created
// empty to carry the lock. A writer that got the lock on a file another writer has
// meanwhile replaced tries again on the new one.
class TFileWriteLock {
public:
    explicit TFileWriteLock(const std::string& fileName) : FThreadLock(MutexFor(fileName))
    {
        for (;;) {
            FCreated = false;
            FFd = open(fileName.c_str(), O_RDWR | O_CLOEXEC);
            if (FFd < 0 && errno == ENOENT) {
                FFd = open(fileName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
                FCreated = FFd >= 0;
                if (FFd < 0 && errno == EEXIST)
                    continue;
            }
            if (FFd < 0)
                return;
            int locked;
            do
                locked = flock(FFd, LOCK_EX);
            while (locked != 0 && errno == EINTR);
            struct stat held {}, current {};
            if (locked == 0 && fstat(FFd, &held) == 0 && stat(fileName.c_str(), &current) == 0 &&
                held.st_dev == current.st_dev && held.st_ino == current.st_ino)
                return;
            const bool replaced = locked == 0;
            close(FFd);
            FFd = -1;
            if (!replaced)
                return;
        }
    }
    ~TFileWriteLock()
    {
        if (FFd >= 0)
            close(FFd);   // also releases the flock
    }
    TFileWriteLock(const TFileWriteLock&) = delete;
    TFileWriteLock& operator=(const TFileWriteLock&) = delete;

    bool Held() const { return FFd >= 0; }
    // The file did not exist: the empty one is this writer's own.
    bool Created() const { return FCreated; }

private:
    static std::mutex& MutexFor(const std::string& fileName)
    {
        static std::mutex registryLock;
        static std::map<std::string, std::unique_ptr<std::mutex>> registry;
        std::lock_guard<std::mutex> lock(registryLock);
        std::unique_ptr<std::mutex>& mutex = registry[fileName];
        if (!mutex)
            mutex = std::make_unique<std::mutex>();
        return *mutex;
    }

    std::lock_guard<std::mutex> FThreadLock;
    int FFd = -1;
    bool FCreated = false;
};

bool HasLineBreak(std::string_view s)
{
    return s.find_first_of("\r\n") != std::string_view::npos;
}

} // namespace

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue, std::size_t sizeLimit) const
{
    std::string content;
    std::string result = defaultValue;
    if (ReadWholeFile(FFileName, content)) {
        const TLocation where = Locate(SplitLines(content), Trim(section), Trim(key));
        if (where.KeyFound)
            result = std::string(where.Value);
    }
    if (result.size() > sizeLimit)
        result.resize(sizeLimit);
    return result;
}

std::int32_t TIniFile::ReadInteger(const std::string& section, const std::string& key,
                                   std::int32_t defaultValue) const
{
    std::string content;
    if (!ReadWholeFile(FFileName, content))
        return defaultValue;
    const TLocation where = Locate(SplitLines(content), Trim(section), Trim(key));
    if (!where.KeyFound)
        return defaultValue;
    // The longest number at the start of the value counts; anything else reads 0.
    std::string_view text = where.Value;
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    std::uint32_t value = 0;   // wraps like the 32-bit result it becomes
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        for (char c : text.substr(2)) {
            int digit;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else
                break;
            value = value * 16 + static_cast<std::uint32_t>(digit);
        }
    } else {
        for (char c : text) {
            if (c < '0' || c > '9')
                break;
            value = value * 10 + static_cast<std::uint32_t>(c - '0');
        }
    }
    if (negative)
        value = 0u - value;
    return static_cast<std::int32_t>(value);
}

void TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value)
{
    const std::string_view sectionName = Trim(section);
    const std::string_view keyName = Trim(key);
    const std::string_view valueText = Trim(value);
    const EIniFileException failure("Unable to write to " + FFileName);
    // A line break or a misplaced "=" or "]" would turn the write into other keys or
    // sections, so such names and values are refused rather than written.
    if (sectionName.empty() || keyName.empty() || HasLineBreak(sectionName) || HasLineBreak(keyName) ||
        HasLineBreak(valueText) || sectionName.find(']') != std::string_view::npos ||
        keyName.find('=') != std::string_view::npos || keyName.front() == '[')
        throw failure;

    // Writes go to the file a symbolic link points at, not over the link.
    std::string target = FFileName;
    struct stat linkInfo {};
    if (lstat(FFileName.c_str(), &linkInfo) == 0 && S_ISLNK(linkInfo.st_mode)) {
        char* resolved = realpath(FFileName.c_str(), nullptr);
        if (!resolved)
            throw failure;
        target = resolved;
        std::free(resolved);
    }

    // A read-only file refuses writes, as the profile functions do, although the
    // rename below could replace it.
    struct stat info {};
    if (stat(target.c_str(), &info) == 0 &&
        (!S_ISREG(info.st_mode) || (info.st_mode & 0222) == 0 || access(target.c_str(), W_OK) != 0))
        throw failure;
    const TFileWriteLock lock(target);
    if (!lock.Held())
        throw failure;
    const bool exists = !lock.Created();
    if (exists && stat(target.c_str(), &info) != 0)
        throw failure;
    std::string content;
    if (!ReadWholeFile(target, content))
        throw failure;

    const std::vector<TLine> lines = SplitLines(content);
    const TLocation where = Locate(lines, sectionName, keyName);
    const std::string keyText = std::string(keyName) + "=" + std::string(valueText);
    std::string updated;
    if (where.KeyFound) {
        const TLine& line = lines[where.KeyLine];
        updated.append(content, 0, line.Start);
        updated += keyText;
        updated.append(content, line.Start + line.Text.size());   // the line's own ending and the rest
    } else if (where.SectionFound) {
        const TLine& line = lines[where.LastContentLine];
        updated.append(content, 0, line.End);
        if (!line.HasLineEnd)
            updated += kNewLine;
        updated += keyText;
        updated += kNewLine;
        updated.append(content, line.End);
    } else {
        updated = content;
        if (!updated.empty() && updated.back() != '\n')
            updated += kNewLine;
        updated += "[" + std::string(sectionName) + "]";
        updated += kNewLine;
        updated += keyText;
        updated += kNewLine;
    }
    if (!ReplaceFile(target, updated, exists ? &info : nullptr)) {
        if (lock.Created())
            unlink(target.c_str());   // the empty file only carried the lock
        throw failure;
    }
}

void TIniFile::WriteInteger(const std::string& section, const std::string& key, std::int32_t value)
{
    WriteString(section, key, std::to_string(value));
}
