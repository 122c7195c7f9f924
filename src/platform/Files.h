#pragma once
// Files and folders. Paths are UTF-8 std::string; folders come with a trailing "/".
#include <cstdint>
#include <string>

std::string GetExePath();           // the running executable
std::string GetExeDir();            // its folder, with a trailing "/"
std::string GetSystemTempDir();     // TMPDIR, else /tmp, with a trailing "/"

bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
bool ForceDirectories(const std::string& path);   // with all missing parents
// Moves a file over any existing one, also across file systems.
bool MoveFileReplace(const std::string& from, const std::string& to);
bool DeleteFileAt(const std::string& path);

// File attributes with their Windows values. Read-only maps to the write
// permission bits; hidden, system, archive and temporary live in the extended
// attribute "user.tallowfen.attributes" (a move keeps it).
enum : std::uint32_t {
    FILE_ATTRIBUTE_READONLY = 0x01,
    FILE_ATTRIBUTE_HIDDEN = 0x02,
    FILE_ATTRIBUTE_SYSTEM = 0x04,
    FILE_ATTRIBUTE_DIRECTORY = 0x10,
    FILE_ATTRIBUTE_ARCHIVE = 0x20,
    FILE_ATTRIBUTE_NORMAL = 0x80,
    FILE_ATTRIBUTE_TEMPORARY = 0x100,
};
constexpr std::uint32_t INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;

std::uint32_t GetFileAttributesAt(const std::string& path);   // INVALID_FILE_ATTRIBUTES when missing
// Where the file system refuses the extended attribute, those bits are dropped
// silently; the result tells whether the read-only bit could be applied.
bool SetFileAttributesAt(const std::string& path, std::uint32_t attributes);
