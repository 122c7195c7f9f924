/*
 * Checks the platform file helpers against a real file system: the executable's path, the
 * temporary folder taken from TMPDIR, existence checks, folder creation and deletion, and
 * replacing moves, including a copy across file systems. Windows-style attributes are mapped onto
 * the owner's write bits and a user extended attribute, and kernel release strings are parsed into
 * version numbers. Each fixture test works in the temporary folder given by TempFolderTest, and
 * tests that need /dev/shm on another device or extended attributes skip themselves when these are
 * absent.
 */
#include "platform/Files.h"
#include "platform/OsVersion.h"

#include "TempFolder.h"

#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

class FilesTest : public TempFolderTest {};

bool XattrsSupported(const std::string& path)
{
    // Sets and removes a probe attribute, so a file system without user extended attributes makes
    // the test skip instead of fail.
    if (setxattr(path.c_str(), "user.tallowfen.probe", "1", 1, 0) != 0)
        return false;
    removexattr(path.c_str(), "user.tallowfen.probe");
    return true;
}

TEST_F(FilesTest, ExecutableAndTemporaryFolders)
{
    const std::string exe = GetExePath();
    EXPECT_EQ(exe.front(), '/');
    EXPECT_TRUE(FileExists(exe));
    EXPECT_EQ(GetExeDir(), exe.substr(0, exe.rfind('/') + 1));

    // The caller's TMPDIR is saved and put back at the end. If it was unset, the unsetenv below
    // leaves it unset.
    const char* saved = std::getenv("TMPDIR");
    const std::string savedValue = saved ? saved : "";
    // A missing trailing slash is added, and an empty or unset TMPDIR falls back to "/tmp/".
    setenv("TMPDIR", "/var/tmp", 1);
    EXPECT_EQ(GetSystemTempDir(), "/var/tmp/");
    setenv("TMPDIR", "/some/where/", 1);
    EXPECT_EQ(GetSystemTempDir(), "/some/where/");
    setenv("TMPDIR", "", 1);
    EXPECT_EQ(GetSystemTempDir(), "/tmp/");
    unsetenv("TMPDIR");
    EXPECT_EQ(GetSystemTempDir(), "/tmp/");
    if (saved)
        setenv("TMPDIR", savedValue.c_str(), 1);
}

TEST_F(FilesTest, ExistenceAndForceDirectories)
{
    WriteFile(Folder + "file", "x");
    EXPECT_TRUE(FileExists(Folder + "file"));
    EXPECT_FALSE(FileExists(Folder));   // a folder is not a file
    EXPECT_TRUE(DirectoryExists(Folder));
    EXPECT_FALSE(DirectoryExists(Folder + "file"));
    EXPECT_FALSE(FileExists(Folder + "missing"));

    // Every missing level is created. An existing path also gives true, while a path below a file
    // or an empty path gives false.
    EXPECT_TRUE(ForceDirectories(Folder + "NU_tmp/tmp/deep/"));
    EXPECT_TRUE(DirectoryExists(Folder + "NU_tmp/tmp/deep"));
    EXPECT_TRUE(ForceDirectories(Folder + "NU_tmp/tmp"));   // already there
    EXPECT_FALSE(ForceDirectories(Folder + "file/below"));
    EXPECT_FALSE(ForceDirectories(""));

    EXPECT_TRUE(DeleteFileAt(Folder + "file"));
    EXPECT_FALSE(DeleteFileAt(Folder + "file"));
    EXPECT_FALSE(DeleteFileAt(Folder + "NU_tmp"));   // folders are not deleted as files
}

TEST_F(FilesTest, MoveReplacesAnExistingFile)
{
    WriteFile(Folder + "new", "new updater");
    WriteFile(Folder + "NAU.exe", "old updater");
    EXPECT_TRUE(MoveFileReplace(Folder + "new", Folder + "NAU.exe"));
    EXPECT_EQ(ReadFile(Folder + "NAU.exe"), "new updater");
    EXPECT_FALSE(FileExists(Folder + "new"));
    // With the source gone the move fails and leaves the target as it was.
    EXPECT_FALSE(MoveFileReplace(Folder + "new", Folder + "NAU.exe"));   // source gone
    EXPECT_EQ(ReadFile(Folder + "NAU.exe"), "new updater");
}

TEST_F(FilesTest, MoveAcrossFileSystemsCopiesAndRemovesTheSource)
{
    struct stat shm {}, tmp {};
    if (stat("/dev/shm", &shm) != 0 || stat(Folder.c_str(), &tmp) != 0 || shm.st_dev == tmp.st_dev)
        GTEST_SKIP() << "/dev/shm and " << Folder << " are one file system";
    std::string pattern = "/dev/shm/tf-platform-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::string source = pattern + "/NAU.exe";
    // The 300000 bytes follow i*31 % 251, so a truncated or shifted copy cannot compare equal.
    std::string content(300000, '\0');
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 31 % 251);
    WriteFile(source, content);
    chmod(source.c_str(), 0751);
    WriteFile(Folder + "NAU.exe", "old");

    EXPECT_TRUE(MoveFileReplace(source, Folder + "NAU.exe"));
    EXPECT_EQ(ReadFile(Folder + "NAU.exe"), content);
    EXPECT_FALSE(FileExists(source));
    struct stat info {};
    ASSERT_EQ(stat((Folder + "NAU.exe").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0751u);
    // Only the target may remain in the folder after the copy.
    int entries = 0;   // no temporary copy left beside it
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(Folder))
        ++entries;
    EXPECT_EQ(entries, 1);
    std::filesystem::remove_all(pattern);
}

TEST_F(FilesTest, ReadOnlyMapsToTheWriteBits)
{
    const std::string file = Folder + "config.xml";
    // A missing file reads as INVALID_FILE_ATTRIBUTES, and setting attributes on it fails.
    EXPECT_EQ(GetFileAttributesAt(file), INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(SetFileAttributesAt(file, FILE_ATTRIBUTE_NORMAL));
    WriteFile(file, "x");
    chmod(file.c_str(), 0664);
    EXPECT_EQ(GetFileAttributesAt(file), FILE_ATTRIBUTE_NORMAL);

    // Read-only clears every write bit, so 0664 becomes 0444.
    EXPECT_TRUE(SetFileAttributesAt(file, FILE_ATTRIBUTE_READONLY));
    struct stat info {};
    stat(file.c_str(), &info);
    EXPECT_EQ(info.st_mode & 07777, 0444u);
    EXPECT_EQ(GetFileAttributesAt(file), static_cast<std::uint32_t>(FILE_ATTRIBUTE_READONLY));

    // Normal gives write back to the owner only, so the result is 0644, not the earlier 0664.
    EXPECT_TRUE(SetFileAttributesAt(file, FILE_ATTRIBUTE_NORMAL));
    stat(file.c_str(), &info);
    EXPECT_EQ(info.st_mode & 07777, 0644u);   // the owner may write again
    EXPECT_EQ(GetFileAttributesAt(Folder), static_cast<std::uint32_t>(FILE_ATTRIBUTE_DIRECTORY));
}

TEST_F(FilesTest, HiddenAndSystemLiveInTheExtendedAttribute)
{
    const std::string file = Folder + "7z.dll";
    WriteFile(file, "x");
    if (!XattrsSupported(file))
        GTEST_SKIP() << "no user extended attributes on " << Folder;
    // Each set replaces the whole stored value instead of adding to it, as the hidden-only step
    // shows.
    EXPECT_TRUE(SetFileAttributesAt(file, FILE_ATTRIBUTE_TEMPORARY));
    EXPECT_EQ(GetFileAttributesAt(file), static_cast<std::uint32_t>(FILE_ATTRIBUTE_TEMPORARY));
    // Hidden alone replaces the temporary bit, as after the archive library is written.
    EXPECT_TRUE(SetFileAttributesAt(file, FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(GetFileAttributesAt(file), static_cast<std::uint32_t>(FILE_ATTRIBUTE_HIDDEN));
    EXPECT_TRUE(SetFileAttributesAt(file, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(GetFileAttributesAt(file),
              static_cast<std::uint32_t>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY));
    // Normal removes the extended attribute altogether, which getxattr failing confirms.
    EXPECT_TRUE(SetFileAttributesAt(file, FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(GetFileAttributesAt(file), FILE_ATTRIBUTE_NORMAL);
    char value[16];
    EXPECT_LT(getxattr(file.c_str(), "user.tallowfen.attributes", value, sizeof(value)), 0);   // removed, not zero

    // A move keeps the mark.
    SetFileAttributesAt(file, FILE_ATTRIBUTE_HIDDEN);
    EXPECT_TRUE(MoveFileReplace(file, Folder + "moved"));
    EXPECT_EQ(GetFileAttributesAt(Folder + "moved"), static_cast<std::uint32_t>(FILE_ATTRIBUTE_HIDDEN));
}

TEST(OsVersionTest, KernelReleaseNumbers)
{
    const struct {
        const char* Release;
        bool Ok;
        std::uint32_t Major, Minor, Build;
    } cases[] = {
        {"6.1.0-18-amd64", true, 6, 1, 0},
        {"5.15.133.1-microsoft-standard-WSL2", true, 5, 15, 133},
        {"6.8", true, 6, 8, 0},
        {"4", true, 4, 0, 0},
        {"6.1-rc2", true, 6, 1, 0},
        {"unknown", false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Release);
        TOsVersionRecord record;
        // Up to three leading dot-separated numbers are read, and missing parts stay 0. A suffix
        // such as "-rc2" or a fourth number is ignored, and a release with no leading number fails
        // with all zeros.
        EXPECT_EQ(ParseKernelRelease(c.Release, record), c.Ok);
        EXPECT_EQ(record.Major, c.Major);
        EXPECT_EQ(record.Minor, c.Minor);
        EXPECT_EQ(record.Build, c.Build);
    }
    TOsVersionRecord record;
    // On the running kernel the kind is Other, the major number is at least 3, and ServicePack is
    // filled.
    ASSERT_TRUE(QueryOsVersion(record));
    EXPECT_EQ(record.Kind, TPlatformKind::Other);
    EXPECT_GE(record.Major, 3u);
    EXPECT_FALSE(record.ServicePack.empty());
}

} // namespace
