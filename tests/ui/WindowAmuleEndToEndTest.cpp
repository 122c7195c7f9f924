// The window's downloads reaching a real aMule: a search against the local demo
// services, one tile's download and a batch of two, with the window's own agent set
// up for an amuled of the test (AmuledFixture.h: every outside connection off, and the
// whole process in a network namespace with only loopback up where the system allows
// it). Both ways of the agent are taken: External Connections, and the ed2k command.
#include "AmuledFixture.h"
#include "QtTestApplication.h"
#include "WindowUnderTest.h"

#include "DemoServices.h"
#include "download/AmuleAgent.h"
#include "platform/Files.h"
#include "platform/TextCodec.h"
#include "settings/UnitGlobalVars.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <stdlib.h>

namespace {

// Before any test starts a thread: the demo services, the workers and every program the
// agent runs then share the namespace.
class TLoopbackOnlyNetwork : public ::testing::Environment {
public:
    void SetUp() override { EnterLoopbackOnlyNetwork(); }
};
[[maybe_unused]] const auto* const Isolation = ::testing::AddGlobalTestEnvironment(new TLoopbackOnlyNetwork);

class WindowAmuleEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
        ResetSearchState();
        DetailIntervalSeconds = -1;
        std::string pattern = GetSystemTempDir() + "tf-window-amuled-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        Root = pattern + "/";
        ForceDirectories(Root + "home");
        Daemon = std::make_unique<TAmuled>(Root);
        ASSERT_NO_FATAL_FAILURE(Daemon->Start(Root + "home"));
        // The user's aMule folder as amulecmd reads it, and the test's own look.
        RemoteFolder = Root + "remote/";
        ForceDirectories(RemoteFolder);
        const std::string remoteConf = "[EC]\nHost=127.0.0.1\nPort=" + std::to_string(Daemon->EcPort()) +
                                       "\nPassword=" + EcPasswordMd5 + "\n";
        WriteText(RemoteFolder + "remote.conf", remoteConf);
        ForceDirectories(Root + "query/.aMule");
        WriteText(Root + "query/.aMule/remote.conf", remoteConf);

        Demo = std::make_unique<TDemoServices>(TDemoOptions());
        const TDemoRoots& roots = Demo->Roots();
        SetEndpointRoots({Utf8ToUtf16(roots.Site), Utf8ToUtf16(roots.Account), Utf8ToUtf16(roots.Update),
                          Utf8ToUtf16(roots.Forum)});
        TQtTestApplication::Instance().TakeErrors();
        W = std::make_unique<TWindowUnderTest>(true);
    }
    void TearDown() override {
        W.reset();
        Demo.reset();
        if (Daemon && Daemon->Running()) {
            std::size_t sockets = 0;
            const std::vector<std::string> off = SocketsOffLoopback(Daemon->Pid(), sockets);
            EXPECT_TRUE(off.empty()) << "amuled holds sockets off loopback: " << ::testing::PrintToString(off);
            EXPECT_GE(sockets, 2u);
        }
        if (Daemon) Daemon->Stop();
        SetEndpointRoots(DefaultEndpointRoots());
        EXPECT_EQ(TQtTestApplication::Instance().TakeErrors(), std::vector<std::string>());
        ResetSearchState();
        std::error_code ignored;
        std::filesystem::remove_all(Root, ignored);
        std::setlocale(LC_ALL, "C");
    }

    // The window's agent: aMule as set up in `settings`.
    void UseAmule(const TAmuleAgentSettings& settings) {
        W->Form().SetDownloadAgentFactory([settings] { return CreateAmuleAgent(settings); });
    }

    // Searches, then downloads the first linked tile alone and the next two as a
    // batch; answers the three resources.
    std::vector<const TDemoResource*> SearchAndDownload(const std::string& keyword) {
        auto* box = W->Control<QLineEdit>("SearchEdit");
        QInputMethodEvent typed;
        typed.setCommitString(QString::fromStdString(keyword));
        QApplication::sendEvent(box, &typed);
        W->PressEnterInSearchBox();
        EXPECT_TRUE(QTest::qWaitFor([&] { return W->Control("SearchButtonPanel")->isEnabled(); }, 30000));
        const std::vector<const TDemoResource*> results = Demo->Catalogue().Search(keyword);
        std::vector<int> linked;
        for (int i = 0; i < W->Tiles().size() && linked.size() < 3; ++i)
            if (results[i]->Linked) linked.push_back(i);
        EXPECT_EQ(linked.size(), 3u);
        if (linked.size() != 3) return {};

        TRPartLayoutGroup* single = W->Tiles()[linked[0]];
        W->ClickDownload(single);
        EXPECT_TRUE(QTest::qWaitFor([&] { return single->RStatus() == QStringLiteral("获取完成"); }, 30000))
            << single->RStatus().toStdString();
        W->Tiles()[linked[1]]->SetRChecked(true);
        W->Tiles()[linked[2]]->SetRChecked(true);
        W->Click(W->Control("Image7"));
        EXPECT_TRUE(QTest::qWaitFor([] { return !BatchDownloadRunning; }, 30000));
        EXPECT_EQ(W->Tiles()[linked[2]]->RStatus(), QStringLiteral("获取完成"));
        EXPECT_EQ(W->HintTexts(), std::vector<QString>());
        return {results[linked[0]], results[linked[1]], results[linked[2]]};
    }

    // Waits, for a bounded time, until amuled lists every resource.
    bool EventuallyListed(const std::vector<const TDemoResource*>& resources) const {
        return QTest::qWaitFor(
            [&] {
                const std::set<std::string> listed = AmuledListedHashes(Root + "query");
                return std::all_of(resources.begin(), resources.end(),
                                   [&](const TDemoResource* r) { return listed.count(r->Hash) == 1; });
            },
            30000);
    }

    std::string Root;
    std::string RemoteFolder;
    std::unique_ptr<TAmuled> Daemon;
    std::unique_ptr<TDemoServices> Demo;
    std::unique_ptr<TWindowUnderTest> W;
};

TEST_F(WindowAmuleEndToEndTest, ThroughExternalConnectionsATileAndABatchReachAmule) {
    UseAmule({RemoteFolder});
    const std::vector<const TDemoResource*> downloaded = SearchAndDownload("电影");
    ASSERT_EQ(downloaded.size(), 3u);
    // The hand-off checks aMule's list itself: the files are there already.
    const std::set<std::string> listed = AmuledListedHashes(Root + "query");
    for (const TDemoResource* resource : downloaded) EXPECT_EQ(listed.count(resource->Hash), 1u) << resource->FileName;
    EXPECT_EQ(listed.size(), 3u);
}

TEST_F(WindowAmuleEndToEndTest, ThroughTheEd2kCommandATileAndABatchReachTheRunningAmule) {
    TAmuleAgentSettings settings{Daemon->Folder()};
    settings.AmulecmdProgram = Root + "no-amulecmd";   // as on a machine without External Connections
    UseAmule(settings);
    const std::vector<const TDemoResource*> downloaded = SearchAndDownload("Golden");
    ASSERT_EQ(downloaded.size(), 3u);
    EXPECT_TRUE(EventuallyListed(downloaded));
}

TEST_F(WindowAmuleEndToEndTest, WithoutAnyWayToAmuleTheUserIsToldWhy) {
    TAmuleAgentSettings settings{Root + "nowhere/"};
    settings.AmulecmdProgram = Root + "no-amulecmd";
    settings.Ed2kProgram = Root + "no-ed2k";
    UseAmule(settings);
    auto* box = W->Control<QLineEdit>("SearchEdit");
    box->setText(QStringLiteral("Golden"));
    W->PressEnterInSearchBox();
    ASSERT_TRUE(QTest::qWaitFor([&] { return W->Control("SearchButtonPanel")->isEnabled(); }, 30000));
    TRPartLayoutGroup* tile = W->Tiles()[0];
    tile->SetEMuleAddr(QStringLiteral("ed2k://|file|a.avi|1|0123456789ABCDEF0123456789ABCDEF|/"));
    W->ClickDownload(tile);
    ASSERT_EQ(W->Hints.size(), 1u);
    EXPECT_TRUE(W->Hints[0].Text.startsWith(QStringLiteral("您本机上尚未安装aMule软件！\naMule cannot take links: ")))
        << W->Hints[0].Text.toStdString();
}

}  // namespace
