// INI writers at the same time: threads, processes, and what others can see of the
// temporary file while it is written.
#include "platform/IniFile.h"

#include "TempFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

class IniFileWritersTest : public TempFolderTest {
protected:
    std::string Path() const { return Folder + "config.xml"; }

    // Writes `count` keys of its own ("<prefix><n>=v<n>") into section LC.
    static void WriteKeys(const std::string& path, const std::string& prefix, int count)
    {
        TIniFile ini(path);
        for (int i = 0; i < count; ++i)
            ini.WriteString("LC", prefix + std::to_string(i), "v" + std::to_string(i));
    }

    int MissingKeys(const std::string& prefix, int count) const
    {
        const TIniFile ini(Path());
        int missing = 0;
        for (int i = 0; i < count; ++i)
            missing += ini.ReadString("LC", prefix + std::to_string(i), "") == "v" + std::to_string(i) ? 0 : 1;
        return missing;
    }
};

TEST_F(IniFileWritersTest, TwoThreadsKeepEveryKey)
{
    constexpr int Keys = 150;
    std::thread first(WriteKeys, Path(), "a", Keys);
    std::thread second(WriteKeys, Path(), "b", Keys);
    first.join();
    second.join();
    EXPECT_EQ(MissingKeys("a", Keys), 0);
    EXPECT_EQ(MissingKeys("b", Keys), 0);
}

TEST_F(IniFileWritersTest, TwoProcessesKeepEveryKey)
{
    constexpr int Keys = 100;
    std::vector<pid_t> children;
    for (const char* prefix : {"p", "q"}) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int status = 0;
            try {
                WriteKeys(Path(), prefix, Keys);
            } catch (...) {
                status = 1;
            }
            _exit(status);
        }
        children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = -1;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(MissingKeys("p", Keys), 0);
    EXPECT_EQ(MissingKeys("q", Keys), 0);
}

// The file holds the password: while its new content is written, nobody but the
// owner may be able to open the temporary file. A watcher looks at every temporary
// file it can catch and records the widest mode it saw.
TEST_F(IniFileWritersTest, TemporaryFileIsTheOwnersAloneWhileWritten)
{
    const mode_t oldMask = umask(022);
    WriteFile(Path(), "[Big]\r\n" + std::string(32 << 20, ';') + "\r\n[LC]\r\n1=a\r\n");
    ASSERT_EQ(chmod(Path().c_str(), 0600), 0);

    std::atomic<bool> stop{false};
    std::atomic<int> scans{0};
    std::atomic<bool> seen{false};
    std::atomic<mode_t> widest{0};
    std::thread watcher([&] {
        while (!stop) {
            if (DIR* dir = opendir(Folder.c_str())) {
                while (const dirent* entry = readdir(dir)) {
                    struct stat info {};
                    if (std::string(entry->d_name).rfind("config.xml.tmp", 0) == 0 &&
                        fstatat(dirfd(dir), entry->d_name, &info, 0) == 0) {
                        seen = true;
                        widest |= info.st_mode & 0777;
                    }
                }
                closedir(dir);
            }
            ++scans;
        }
    });
    while (scans == 0)
        std::this_thread::yield();
    // A write that slips past the watcher proves nothing; a few more make sure one is seen.
    for (int attempt = 0; attempt < 20 && !seen; ++attempt)
        TIniFile(Path()).WriteString("LC", "1", "b" + std::to_string(attempt));
    stop = true;
    watcher.join();
    umask(oldMask);

    ASSERT_TRUE(seen);
    EXPECT_EQ(widest & 077, 0u) << std::oct << widest;
    struct stat info {};
    ASSERT_EQ(stat(Path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}

// A new file still gets the mode of any new file: 0666 less the umask.
TEST_F(IniFileWritersTest, NewFileGetsTheUsualMode)
{
    const mode_t oldMask = umask(027);
    TIniFile(Path()).WriteString("LC", "1", "a");
    umask(oldMask);
    struct stat info {};
    ASSERT_EQ(stat(Path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

} // namespace
