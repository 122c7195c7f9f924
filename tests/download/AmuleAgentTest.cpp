// The aMule agent against pretended amulecmd and ed2k programs.
#include "FakeAmule.h"

#include "download/AmuleAgent.h"
#include "download/AmuleConfig.h"
#include "platform/TextCodec.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {
// The MD5 of "secret", as aMule keeps an EC password.
const std::string PasswordHash = "5EF50BDFAEBA5BE9DABDC9804099A663";

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// remote.conf text as amulecmd reads it, with Host, Port and Password under [EC].
std::string RemoteConf(const std::string& host, int port, const std::string& password) {
    return "Locale=\n[EC]\nHost=" + host + "\nPort=" + std::to_string(port) + "\nPassword=" + password + "\n";
}

std::string AmuleConf(const std::string& accept, const std::string& address, const std::string& port,
                      const std::string& password) {
    // An empty port leaves the ECPort line out, so the reader's default port applies.
    return "[eMule]\nConnectToED2K=0\n[ExternalConnect]\nAcceptExternalConnections=" + accept +
           "\nECAddress=" + address + (port.empty() ? "" : "\nECPort=" + port) + "\nECPassword=" + password +
           "\n[WebServer]\nEnabled=0\n";
}

// A link of exactly `bytes` bytes.
std::string LinkOfLength(std::size_t bytes, const std::string& hash) {
    // The link with an empty name measures the fixed part, and the name fills the rest. With a
    // 60-byte frame and 2000 bytes, 1936 x's plus .avi make 2000 bytes. Needs bytes to be at least
    // the frame plus 4.
    const std::string frame = FileLink("", hash, 700);
    return FileLink(std::string(bytes - frame.size() - 4, 'x') + ".avi", hash, 700);
}

class AmuleAgentTest : public ::testing::Test {
protected:
    // Points the agent at the fake's aMule folder and at its amulecmd and ed2k programs.
    TAmuleAgentSettings Settings() const { return {fake.AmuleFolder(), fake.Amulecmd(), fake.Ed2k()}; }
    void SetUpExternalConnections() {
        // A remote.conf with the hash, and a fake amulecmd that accepts that hash, make External
        // Connections usable.
        fake.WriteConfig("remote.conf", RemoteConf("localhost", 4712, PasswordHash));
        fake.AcceptPassword(PasswordHash);
    }
    std::unique_ptr<TDownloadAgent> Create() const { return CreateAmuleAgent(Settings()); }
    // Adds the links, commits them, and returns the error's message ("" when none).
    static std::string CommitError(TDownloadAgent& agent, const std::vector<std::string>& links) {
        for (const std::string& link : links) agent.AddTask(Utf8ToUtf16(link));
        try {
            agent.CommitTasks();
        } catch (const EDownloadAgentError& error) {
            return error.what();
        }
        return "";
    }
    std::string CreateError() const {
        try {
            Create();
        } catch (const EDownloadAgentError& error) {
            return error.what();
        }
        return "";
    }

    // Made anew for each test, since gtest builds a new fixture object per test.
    TFakeAmule fake;
};
}  // namespace

TEST_F(AmuleAgentTest, ExternalConnectionsTakeEveryLinkInOneSessionThenTheListIsRead) {
    SetUpExternalConnections();
    const std::string first = FileLink("first%20file.avi", HashOf(1));
    const std::string second = FileLink("中文名.mkv", HashOf(2));
    auto agent = Create();
    // With usable External Connections, the agent takes the ec way.
    EXPECT_EQ(agent->Via(), "ec");
    agent->AddTask(Utf8ToUtf16(first));
    agent->AddTask(Utf8ToUtf16(second));
    agent->AddTask(Utf8ToUtf16(first));   // queued once
    EXPECT_EQ(agent->CommitTasks(), 2u);

    const auto runs = fake.AmulecmdRuns();
    ASSERT_EQ(runs.size(), 1u);
    // One session with no arguments: every link goes on standard input, then show dl reads the
    // list back.
    EXPECT_TRUE(runs[0].Arguments.empty());
    EXPECT_EQ(runs[0].Input, "add " + first + "\nadd " + second + "\nshow dl\n");
    EXPECT_EQ(fake.Listed(), (std::vector<std::string>{HashOf(1), HashOf(2)}));
    // English answers and UTF-8 links whatever the caller's locale; a HOME of its own
    // whose settings only this user can read, gone afterwards.
    const auto& environment = runs[0].Environment;
    // The environment given to amulecmd starts with HOME, then LC_ALL, then LANGUAGE, and that
    // HOME is not the fake's home.
    EXPECT_EQ(environment[1], "LC_ALL=C.UTF-8");
    EXPECT_EQ(environment[2], "LANGUAGE=");
    EXPECT_NE(environment[0], "HOME=" + fake.Home());
    EXPECT_EQ(runs[0].Settings, RemoteConf("localhost", 4712, PasswordHash));
    // The fake reports the modes 700 and 600 for the home folder and its settings file.
    EXPECT_EQ(runs[0].Modes, "700\n600\n");
    EXPECT_TRUE(fake.TemporaryFilesLeft().empty());

    // The commit emptied the queue, so committing again runs nothing.
    EXPECT_EQ(agent->CommitTasks(), 0u);   // nothing queued: nothing run
    EXPECT_EQ(fake.AmulecmdRuns().size(), 1u);
}

TEST_F(AmuleAgentTest, ARefusedLinkFailsTheCommitAndIsNamed) {
    SetUpExternalConnections();
    fake.Refuse(HashOf(2));
    auto agent = Create();
    const std::string error = CommitError(*agent, {FileLink("a.avi", HashOf(1)), FileLink("b.avi", HashOf(2))});
    // The error counts the refused links and names each one with aMule's answer.
    EXPECT_EQ(error, "aMule refused 1 of 2 links: " + FileLink("b.avi", HashOf(2)) +
                         ": Request failed with the following error: Invalid link or already on list.");
    EXPECT_EQ(fake.AmulecmdRuns().size(), 1u);   // a refusal is not tried again
    // The accepted link stays listed.
    EXPECT_EQ(fake.Listed(), std::vector<std::string>{HashOf(1)});
    EXPECT_EQ(agent->CommitTasks(), 0u);          // the failed commit emptied the queue
    EXPECT_TRUE(fake.TemporaryFilesLeft().empty());
}

TEST_F(AmuleAgentTest, AFileMissingFromTheListIsAddedOnceMore) {
    SetUpExternalConnections();
    // The fake hides hash 2 from one listing.
    fake.Lose(HashOf(2), 1);
    const std::vector<std::string> links = {FileLink("a.avi", HashOf(1)), FileLink("b.avi", HashOf(2)),
                                            FileLink("c.avi", HashOf(3))};
    auto agent = Create();
    EXPECT_EQ(CommitError(*agent, links), "");
    const auto runs = fake.AmulecmdRuns();
    ASSERT_EQ(runs.size(), 2u);
    // The second session adds only the missing link and lists again, so that link appears last.
    EXPECT_EQ(runs[1].Input, "add " + links[1] + "\nshow dl\n");
    EXPECT_EQ(fake.Listed(), (std::vector<std::string>{HashOf(1), HashOf(3), HashOf(2)}));
}

TEST_F(AmuleAgentTest, AFileStillMissingAfterTheSecondAddFailsTheCommit) {
    SetUpExternalConnections();
    // The link stays hidden for five listings, and the agent gives up after one extra session.
    fake.Lose(HashOf(2), 5);
    auto agent = Create();
    const std::string error = CommitError(*agent, {FileLink("a.avi", HashOf(1)), FileLink("b.avi", HashOf(2))});
    EXPECT_EQ(error, "aMule does not list 1 of 2 links even after adding them again: " + FileLink("b.avi", HashOf(2)));
    EXPECT_EQ(fake.AmulecmdRuns().size(), 2u);
}

// A link of up to 2000 bytes goes through standard input. Each longer one gets its own run with
// -c, before the session for the rest.
TEST_F(AmuleAgentTest, LinksLongerThanTwoThousandBytesGoOnTheCommandLine) {
    SetUpExternalConnections();
    const std::string shortLink = FileLink("a.avi", HashOf(1));
    const std::string longest = LinkOfLength(2000, HashOf(2));
    const std::string tooLong = LinkOfLength(2001, HashOf(3));
    const std::string huge = LinkOfLength(6000, HashOf(4));   // the input would cut it at 2047 bytes
    ASSERT_EQ(longest.size(), 2000u);
    ASSERT_EQ(tooLong.size(), 2001u);
    auto agent = Create();
    EXPECT_EQ(CommitError(*agent, {shortLink, tooLong, longest, huge}), "");
    const auto runs = fake.AmulecmdRuns();
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].Arguments, (std::vector<std::string>{"-c", "add " + tooLong}));
    EXPECT_EQ(runs[1].Arguments, (std::vector<std::string>{"-c", "add " + huge}));
    EXPECT_EQ(runs[2].Input, "add " + shortLink + "\nadd " + longest + "\nshow dl\n");
    // All four links reach the list.
    EXPECT_EQ(fake.Listed().size(), 4u);
}

TEST_F(AmuleAgentTest, ARefusedPasswordIsToldWithoutShowingIt) {
    fake.WriteConfig("remote.conf", RemoteConf("localhost", 4712, PasswordHash));
    // The fake accepts a different hash, so the one in remote.conf is refused.
    fake.AcceptPassword("0123456789ABCDEF0123456789ABCDEF");
    auto agent = Create();
    const std::string error = CommitError(*agent, {FileLink("a.avi", HashOf(1))});
    EXPECT_EQ(error, "aMule's External Connections refused the password set in " + fake.AmuleFolder() + "remote.conf");
    const auto runs = fake.AmulecmdRuns();
    ASSERT_EQ(runs.size(), 1u);
    // The hash reaches amulecmd only through its settings file, never in its arguments or input.
    for (const std::string& argument : runs[0].Arguments) EXPECT_FALSE(Contains(argument, PasswordHash));
    EXPECT_FALSE(Contains(runs[0].Input, PasswordHash));
    EXPECT_TRUE(fake.TemporaryFilesLeft().empty());
}

TEST_F(AmuleAgentTest, AnAmuleThatDoesNotAnswerIsTold) {
    SetUpExternalConnections();
    fake.GoDown();
    auto agent = Create();
    // The message quotes amulecmd's own failure and says what to check.
    EXPECT_EQ(CommitError(*agent, {FileLink("a.avi", HashOf(1))}),
              "aMule did not answer on External Connections (Connection Failed. Unable to connect to "
              "localhost:4712); is aMule running with External Connections on?");
}

TEST_F(AmuleAgentTest, WithoutExternalConnectionsTheEd2kCommandQueuesEachLink) {
    const std::string good = FileLink("中文名.avi", HashOf(1));
    const std::string other = FileLink("b%20c.avi", HashOf(2));
    auto agent = Create();
    // With no remote.conf or amule.conf, the ed2k command is used.
    EXPECT_EQ(agent->Via(), "ed2k");
    EXPECT_EQ(CommitError(*agent, {good, other}), "");
    // The aMule folder without its trailing slash, as it is passed after --config-dir.
    const std::string folder = fake.AmuleFolder().substr(0, fake.AmuleFolder().size() - 1);
    // One ed2k run per link, in queue order, and each run appends a line to ED2KLinks.
    EXPECT_EQ(fake.Ed2kRuns(), (std::vector<std::vector<std::string>>{{"--config-dir", folder, good},
                                                                       {"--config-dir", folder, other}}));
    EXPECT_EQ(TFakeAmule::ReadFile(fake.AmuleFolder() + "ED2KLinks"), good + "\n" + other + "\n");
    EXPECT_TRUE(fake.AmulecmdRuns().empty());
}

TEST_F(AmuleAgentTest, ALinkTheEd2kCommandRefusesFailsTheCommitAfterTheOthers) {
    auto agent = Create();
    // The bad link comes first, yet the good one is still queued; the error comes only after all
    // links are tried.
    const std::string error = CommitError(*agent, {"ed2k://|file|bad|", FileLink("a.avi", HashOf(1))});
    const std::string folder = fake.AmuleFolder().substr(0, fake.AmuleFolder().size() - 1);
    EXPECT_EQ(error, "the ed2k command did not queue 1 of 2 links for aMule in " + folder +
                         ": ed2k://|file|bad|: Invalid file-link, invalid link format: ed2k://|file|bad|");
    EXPECT_EQ(TFakeAmule::ReadFile(fake.AmuleFolder() + "ED2KLinks"), FileLink("a.avi", HashOf(1)) + "\n");
}

TEST_F(AmuleAgentTest, AmulecmdWithoutSettingsLeavesTheEd2kCommand) {
    // An amule.conf that refuses external connections gives no settings, so the ed2k way is taken.
    fake.WriteConfig("amule.conf", AmuleConf("0", "", "4712", PasswordHash));
    EXPECT_EQ(Create()->Via(), "ed2k");
    SetUpExternalConnections();
    // Settings alone are not enough: without amulecmd, the ed2k way is taken.
    fake.Remove("amulecmd");
    EXPECT_EQ(Create()->Via(), "ed2k");
}

TEST_F(AmuleAgentTest, CreationFailsWithTheReasonOfEachWayWhenNeitherIsThere) {
    const std::string folder = fake.AmuleFolder();
    fake.Remove("ed2k");
    // The reasons of both ways, joined by a semicolon.
    EXPECT_EQ(CreateError(), "aMule cannot take links: External Connections are not set up (there is no " + folder +
                                 "remote.conf, and there is no " + folder +
                                 "amule.conf); the ed2k command (amule-utils) is not installed");
    fake.Remove("amulecmd");
    // Without amulecmd, its absence is the reason rather than the settings.
    EXPECT_EQ(CreateError(), "aMule cannot take links: amulecmd (amule-utils) is not installed; "
                             "the ed2k command (amule-utils) is not installed");
}

TEST_F(AmuleAgentTest, TheEd2kCommandNeedsAnAmuleFolder) {
    fake.Remove("amulecmd");
    TAmuleAgentSettings settings = Settings();
    // A folder that does not exist.
    settings.AmuleFolder = fake.Home() + "never-ran/";
    try {
        CreateAmuleAgent(settings);
        // Reached only if creation did not throw.
        ADD_FAILURE() << "created without an aMule folder";
    } catch (const EDownloadAgentError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "aMule cannot take links: amulecmd (amule-utils) is not installed; there is no aMule folder " +
                      settings.AmuleFolder + " for the ed2k command to queue links in");
    }
}

TEST_F(AmuleAgentTest, ProgramsAreFoundInPath) {
    const char* oldPath = std::getenv("PATH");
    const std::string savedPath = oldPath ? oldPath : "";
    // Only the fake's bin folder is searched, and the settings name just the aMule folder, so both
    // programs must be found through PATH.
    setenv("PATH", fake.Bin().c_str(), 1);
    std::vector<std::string> ways;
    for (int withSettings = 0; withSettings < 2; ++withSettings) {
        if (withSettings) SetUpExternalConnections();
        try {
            ways.push_back(CreateAmuleAgent({fake.AmuleFolder()})->Via());
        } catch (const EDownloadAgentError& error) {
            ways.push_back(error.what());
        }
    }
    // PATH is restored before anything is checked.
    setenv("PATH", savedPath.c_str(), 1);
    // The first pass runs without settings and the second with them.
    EXPECT_EQ(ways, (std::vector<std::string>{"ed2k", "ec"}));
}

TEST_F(AmuleAgentTest, AddTaskTakesOnlyEd2kLinksThatFitOneLine) {
    SetUpExternalConnections();
    auto agent = Create();
    // Refused: empty text, other schemes, text that looks like an option, a malformed scheme, and
    // links with a newline, carriage return or tab. A newline would start a second amulecmd
    // command.
    for (const char* text : {"", "http://example.invalid/a.avi", "magnet:?xt=urn:btih:0", "--help",
                             "ed2k:/|file|a.avi|1|0123456789ABCDEF0123456789ABCDEF|/",
                             "ed2k://|file|a\nshow dl|1|0123456789ABCDEF0123456789ABCDEF|/",
                             "ed2k://|file|a\r.avi|1|0123456789ABCDEF0123456789ABCDEF|/",
                             "ed2k://|file|a\t.avi|1|0123456789ABCDEF0123456789ABCDEF|/"}) {
        EXPECT_THROW(agent->AddTask(Utf8ToUtf16(text)), EDownloadAgentError) << text;
    }
    // None of the refused texts was queued.
    EXPECT_EQ(agent->CommitTasks(), 0u);
    EXPECT_TRUE(fake.AmulecmdRuns().empty());
    // The scheme is accepted in upper case.
    agent->AddTask(u"ED2K://|file|a.avi|1|0123456789ABCDEF0123456789ABCDEF|/");
    EXPECT_EQ(agent->CommitTasks(), 1u);
}

// Where the settings come from: amulecmd's remote.conf first, else aMule's amule.conf.
TEST(AmuleConfig, SettingsFromRemoteConfElseAmuleConf) {
    const std::string other = "0123456789ABCDEF0123456789ABCDEF";
    const std::string zeros(32, '0');
    const struct {
        const char* name;
        std::string remote;   // "" for no file
        std::string amule;
        bool found;
        std::string host;
        int port;
        std::string password;
        std::string from;     // "remote.conf", "amule.conf", or the reason's end
    } cases[] = {
        {"remote.conf wins", RemoteConf("h1", 1234, PasswordHash), AmuleConf("1", "", "4712", other), true, "h1",
         1234, PasswordHash, "remote.conf"},
        {"remote.conf without a password", "Locale=\n[EC]\nHost=h1\nPort=1234\nPassword=\n",
         AmuleConf("1", "", "4713", other), true, "localhost", 4713, other, "amule.conf"},
        {"remote.conf with the hash of nothing", RemoteConf("h1", 1234, zeros), AmuleConf("1", "", "4713", other),
         true, "localhost", 4713, other, "amule.conf"},
        {"remote.conf with a bad port", RemoteConf("h1", 70000, PasswordHash), AmuleConf("1", "0.0.0.0", "", other),
         true, "localhost", 4712, other, "amule.conf"},
        {"remote.conf without host and port", "[EC]\nPassword=" + PasswordHash + "\n", "", true, "localhost", 4712,
         PasswordHash, "remote.conf"},
        {"amule.conf listening on one address", "", AmuleConf("1", "127.0.0.2", "4714", other), true, "127.0.0.2",
         4714, other, "amule.conf"},
        {"amule.conf refusing external connections", "", AmuleConf("0", "", "4712", other), false, "", 0, "",
         "amule.conf does not accept external connections)"},
        {"amule.conf without a password", "", AmuleConf("1", "", "4712", ""), false, "", 0, "",
         "amule.conf holds no EC password)"},
        {"amule.conf with a password in clear", "", AmuleConf("1", "", "4712", "secret"), false, "", 0, "",
         "amule.conf holds no EC password)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TFakeAmule fake;
        // An empty string means the file is not written.
        if (!c.remote.empty()) fake.WriteConfig("remote.conf", c.remote);
        if (!c.amule.empty()) fake.WriteConfig("amule.conf", c.amule);
        std::string reason;
        const std::optional<TEcSettings> settings = ReadEcSettings(fake.AmuleFolder(), reason);
        ASSERT_EQ(settings.has_value(), c.found) << reason;
        if (!c.found) {
            // On failure, the reason ends with its cause and never shows the password.
            EXPECT_TRUE(reason.ends_with(c.from)) << reason;
            EXPECT_FALSE(Contains(reason, other));
            continue;
        }
        EXPECT_EQ(settings->Host, c.host);
        EXPECT_EQ(settings->Port, c.port);
        EXPECT_EQ(settings->PasswordHash, c.password);
        // Source is the full path of the file the settings came from.
        EXPECT_EQ(settings->Source, fake.AmuleFolder() + c.from);
    }
}

TEST_F(AmuleAgentTest, SettingsFromAmuleConfReachAmulecmd) {
    fake.WriteConfig("amule.conf", AmuleConf("1", "127.0.0.1", "4999", PasswordHash));
    fake.AcceptPassword(PasswordHash);
    auto agent = Create();
    ASSERT_EQ(agent->Via(), "ec");
    EXPECT_EQ(CommitError(*agent, {FileLink("a.avi", HashOf(1))}), "");
    ASSERT_EQ(fake.AmulecmdRuns().size(), 1u);
    // Settings read from amule.conf are written out for amulecmd as a remote.conf.
    EXPECT_EQ(fake.AmulecmdRuns()[0].Settings, RemoteConf("127.0.0.1", 4999, PasswordHash));
}
