// The agent against a real amuled. The daemon runs with every outside connection off
// and listens on 127.0.0.1 only; where the system allows it the whole test process
// first moves into a network namespace of its own with nothing but loopback up, so
// not one packet can leave the machine. Either way the test checks at its end that
// every socket amuled holds is a loopback one.
#include "AmuledFixture.h"

#include "download/AmuleAgent.h"
#include "download/AmulecmdOutput.h"
#include "platform/Files.h"
#include "platform/Process.h"
#include "platform/TextCodec.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <stdlib.h>
#include <thread>

namespace {
using TClock = std::chrono::steady_clock;

// Runs before any test, while the process has one thread: everything the tests start
// (amuled, amulecmd, ed2k) inherits the namespace.
class TLoopbackOnlyNetwork : public ::testing::Environment {
public:
    void SetUp() override { EnterLoopbackOnlyNetwork(); }
};
[[maybe_unused]] const auto* const Isolation = ::testing::AddGlobalTestEnvironment(new TLoopbackOnlyNetwork);

std::string FileLink(const std::string& name, int n) {
    char hash[33];
    std::snprintf(hash, sizeof hash, "%032X", n);
    return "ed2k://|file|" + name + "|" + std::to_string(1000 + n) + "|" + hash + "|/";
}

class AmuleEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = GetSystemTempDir() + "tf-amuled-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        Root = pattern + "/";
        ForceDirectories(Root + "home");
        daemon = std::make_unique<TAmuled>(Root);
        ASSERT_NO_FATAL_FAILURE(daemon->Start(Root + "home"));
        // amulecmd's own settings, as a user who ran "amulecmd --create-config-from" has them.
        RemoteFolder = Root + "remote/";
        ForceDirectories(RemoteFolder);
        const std::string remoteConf = "Locale=\n[EC]\nHost=127.0.0.1\nPort=" + std::to_string(daemon->EcPort()) +
                                       "\nPassword=" + EcPasswordMd5 + "\n";
        WriteText(RemoteFolder + "remote.conf", remoteConf);
        // The test's own look at the download list.
        ForceDirectories(Root + "query/.aMule");
        WriteText(Root + "query/.aMule/remote.conf", remoteConf);
    }
    void TearDown() override {
        if (daemon && daemon->Running()) {
            std::size_t sockets = 0;
            const std::vector<std::string> off = SocketsOffLoopback(daemon->Pid(), sockets);
            EXPECT_TRUE(off.empty()) << "amuled holds sockets off loopback: " << ::testing::PrintToString(off);
            EXPECT_GE(sockets, 2u);   // the two listeners at least: the look did see them
        }
        if (daemon) daemon->Stop();
        std::error_code ignored;
        std::filesystem::remove_all(Root, ignored);
    }

    // The hashes amuled lists now, asked with amulecmd itself.
    std::set<std::string> Listed() const { return AmuledListedHashes(Root + "query"); }

    // Waits, for a bounded time, until amuled lists every hash.
    bool EventuallyListed(const std::vector<std::string>& links) const {
        const auto until = TClock::now() + std::chrono::seconds(20);
        for (;;) {
            const std::set<std::string> listed = Listed();
            bool all = true;
            for (const std::string& link : links) all = all && listed.count(Ed2kFileHash(link)) == 1;
            if (all) return true;
            if (TClock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    static std::string CommitError(const TAmuleAgentSettings& settings, const std::vector<std::string>& links,
                                   const std::string& via, std::size_t* queued = nullptr) {
        try {
            auto agent = CreateAmuleAgent(settings);
            EXPECT_EQ(agent->Via(), via);
            for (const std::string& link : links) agent->AddTask(Utf8ToUtf16(link));
            const std::size_t count = agent->CommitTasks();
            if (queued != nullptr) *queued = count;
        } catch (const EDownloadAgentError& error) {
            return error.what();
        }
        return "";
    }

    std::string Root;
    std::string RemoteFolder;
    std::unique_ptr<TAmuled> daemon;
};
}  // namespace

TEST_F(AmuleEndToEndTest, ExternalConnectionsHandTheLinksOverAndAmuleListsThem) {
    const std::string longLink = FileLink(std::string(2100, 'L') + ".avi", 3);
    const std::vector<std::string> fromAmuleConf = {FileLink("first%20file.avi", 1), FileLink("中文名.mkv", 2),
                                                    longLink};
    std::size_t queued = 0;
    EXPECT_EQ(CommitError({daemon->Folder()}, fromAmuleConf, "ec", &queued), "");
    EXPECT_EQ(queued, 3u);
    const std::set<std::string> listed = Listed();
    for (const std::string& link : fromAmuleConf) EXPECT_EQ(listed.count(Ed2kFileHash(link)), 1u) << link;

    // amulecmd's own settings; a link already listed is taken again without a second entry.
    const std::vector<std::string> fromRemoteConf = {FileLink("third.avi", 4), fromAmuleConf[0]};
    EXPECT_EQ(CommitError({RemoteFolder}, fromRemoteConf, "ec"), "");
    EXPECT_EQ(Listed().size(), 4u);
}

TEST_F(AmuleEndToEndTest, RefusalsOfARealAmuleAreTold) {
    EXPECT_EQ(CommitError({daemon->Folder()}, {"ed2k://|file|bad|", FileLink("good.avi", 5)}, "ec"),
              "aMule refused 1 of 2 links: ed2k://|file|bad|: Request failed with the following error: Invalid "
              "link or already on list.");
    EXPECT_EQ(Listed(), std::set<std::string>{Ed2kFileHash(FileLink("good.avi", 5))});

    WriteText(RemoteFolder + "remote.conf", "[EC]\nHost=127.0.0.1\nPort=" + std::to_string(daemon->EcPort()) +
                                                "\nPassword=0123456789abcdef0123456789abcdef\n");
    EXPECT_EQ(CommitError({RemoteFolder}, {FileLink("other.avi", 6)}, "ec"),
              "aMule's External Connections refused the password set in " + RemoteFolder + "remote.conf");
}

TEST_F(AmuleEndToEndTest, TheEd2kCommandQueuesTheLinksForTheRunningAmule) {
    TAmuleAgentSettings settings{daemon->Folder()};
    settings.AmulecmdProgram = Root + "no-amulecmd";   // as on a machine without External Connections
    const std::vector<std::string> links = {FileLink("via%20ed2k.avi", 7), FileLink("中文二.avi", 8)};
    std::size_t queued = 0;
    EXPECT_EQ(CommitError(settings, links, "ed2k", &queued), "");
    EXPECT_EQ(queued, 2u);
    EXPECT_TRUE(EventuallyListed(links));
}
