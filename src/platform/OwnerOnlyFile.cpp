/*
 * Makes sure the file exists and that only its owner can read or write it.
 */
#include "platform/OwnerOnlyFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool RestrictFileToOwner(const std::string& fileName) {
    constexpr mode_t OwnerOnly = 0600;
    // O_EXCL creates the file only when it is absent, so an existing file's content is never
    // truncated.
    const int fd = open(fileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, OwnerOnly);
    if (fd >= 0) {
        close(fd);
        return true;
    }
    if (errno != EEXIST) return false;
    struct stat info {};
    if (stat(fileName.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    const mode_t mode = info.st_mode & 07777;
    // A file with mode 0644 is narrowed to 0600, while a file already at 0600 needs no chmod.
    return (mode & 0077) == 0 || chmod(fileName.c_str(), mode & 0700) == 0;
}
