// End to end with the window: a copy of the real client and of nau in a folder whose
// name holds blanks, run offscreen against the demo services. The client signs in,
// finds a newer version, and after Yes downloads and unpacks the package, hands over
// to the updater and ends; the updater replaces the client's files and starts the new
// client, which leaves a mark. The test driver plugin (UpdateTestDriver.cpp) is the
// user at the keyboard.
#include "UpdateTestSupport.h"

#include "DemoServices.h"
#include "platform/Files.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string Newer = "9.0.0.0";

// Polls `done` every 50 ms for at most `bound`.
template <class Check>
bool Eventually(Check done, std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return done();
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// A program started by the test with `extra` joined to (or replacing) its environment.
class TChild {
public:
    TChild(const std::string& program, const std::vector<std::string>& extra) {
        std::vector<std::string> environment;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string inherited = *entry;
            const std::string name = inherited.substr(0, inherited.find('=') + 1);
            bool replaced = false;
            for (const std::string& e : extra) replaced = replaced || e.rfind(name, 0) == 0;
            if (!replaced) environment.push_back(inherited);
        }
        environment.insert(environment.end(), extra.begin(), extra.end());
        std::vector<char*> envp;
        for (std::string& entry : environment) envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::string path = program;
        char* argv[] = {path.data(), nullptr};
        if (posix_spawn(&FPid, path.c_str(), nullptr, nullptr, argv, envp.data()) != 0) FPid = 0;
    }
    ~TChild() {
        if (FPid != 0) {
            kill(FPid, SIGKILL);   // our own child, by its id: it did not end in time
            waitpid(FPid, nullptr, 0);
        }
    }
    TChild(const TChild&) = delete;
    TChild& operator=(const TChild&) = delete;

    bool Started() const { return FPid != 0; }
    // The exit status once it has ended within `bound`; -1 otherwise.
    int Wait(std::chrono::milliseconds bound) {
        int status = 0;
        const bool ended = Eventually([&] { return FPid == 0 || waitpid(FPid, &status, WNOHANG) == FPid; }, bound);
        if (!ended || FPid == 0) return -1;
        FPid = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t FPid = 0;
};

class UpdateEndToEndTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Demo = new TDemoServices(TDemoOptions()); }
    static void TearDownTestSuite() {
        delete Demo;
        Demo = nullptr;
    }
    void SetUp() override {
        fs::create_directories(Client());
        fs::create_directories(TempDir());
        fs::copy_file(TALLOWFEN_CLIENT_PATH, Client() + "tallowfen");
        fs::copy_file(TALLOWFEN_NAU_PATH, Client() + "nau");
    }

    // The client's folder, with blanks in its name, and its temporary folder.
    std::string Client() const { return Scratch.Path() + "Tallowfen client 2/"; }
    std::string TempDir() const { return Scratch.Path() + "tmp/"; }
    std::string DriverLog() const { return Scratch.Path() + "driver.log"; }

    std::vector<std::string> ClientEnvironment() const {
        const TDemoRoots& roots = Demo->Roots();
        const auto& account = DemoDefaultAccounts.front();
        return {"QT_QPA_PLATFORM=offscreen",
                "QT_PLUGIN_PATH=" TALLOWFEN_TEST_DRIVER_DIR,
                "QT_QPA_GENERIC_PLUGINS=tallowfen-test-driver",
                "TALLOWFEN_TEST_LOGIN=" + account.first + ":" + account.second,
                "TALLOWFEN_TEST_DRIVER_LOG=" + DriverLog(),
                "TALLOWFEN_SITE_URL=" + roots.Site,
                "TALLOWFEN_ACCOUNT_URL=" + roots.Account,
                "TALLOWFEN_UPDATE_URL=" + roots.Update,
                "TALLOWFEN_FORUM_URL=" + roots.Forum,
                "TMPDIR=" + TempDir(),
                "LC_ALL=C.UTF-8"};
    }

    static void Serve(std::string description, std::string package) {
        TDemoUpdateFiles files;
        files.VersionText = std::move(description);
        files.Package = std::make_shared<const std::string>(std::move(package));
        Demo->State().SetUpdateFiles(std::move(files));
    }

    static TDemoServices* Demo;
    TTempFolder Scratch;
};
TDemoServices* UpdateEndToEndTest::Demo = nullptr;
}  // namespace

TEST_F(UpdateEndToEndTest, TheWindowFindsAnUpdateAndAfterYesTheUpdaterReplacesTheClientAndStartsTheNewOne) {
    // The new client only tells that it was started, and how.
    const std::string source = Scratch.Path() + "source/";
    const std::string newClient = "#!/bin/sh\necho \"started $0 $#\" > \"$(dirname \"$0\")/started.txt\"\n";
    WriteFileAt(source + "tallowfen", newClient, 0755);
    WriteFileAt(source + "nau", ReadFileAt(TALLOWFEN_NAU_PATH), 0755);
    WriteFileAt(source + "docs/说明.txt", "new notes");
    Serve(Newer, BuildPackage(source, Newer));

    TChild client(Client() + "tallowfen", ClientEnvironment());
    ASSERT_TRUE(client.Started());
    // The client ends by itself once it has handed over.
    EXPECT_EQ(client.Wait(60s), 0) << ReadFileAt(DriverLog());
    EXPECT_EQ(ReadFileAt(DriverLog()), "提示|检测到有新版本升级！是否继续升级？|Yes/No\n");

    // The updater waited for it, put the new files in place, and started the new client.
    ASSERT_TRUE(Eventually([&] { return FileExists(Client() + "started.txt"); }, 40s));
    EXPECT_EQ(ReadFileAt(Client() + "started.txt"), "started " + Client() + "tallowfen 0\n");
    EXPECT_EQ(ReadFileAt(Client() + "tallowfen"), newClient);
    EXPECT_EQ(ReadFileAt(Client() + "docs/说明.txt"), "new notes");
    // The package's updater was moved into place, hidden, before it was started.
    EXPECT_NE(GetFileAttributesAt(Client() + "nau") & FILE_ATTRIBUTE_HIDDEN, 0u);
    EXPECT_TRUE(Eventually([&] { return !FileExists(TempDir() + "_NUQ.txt"); }, 10s));
    EXPECT_FALSE(FileExists(Client() + "NU_tmp/client.tmp"));
    EXPECT_FALSE(FileExists(Client() + "NU_tmp/tmp/tallowfen"));
}
