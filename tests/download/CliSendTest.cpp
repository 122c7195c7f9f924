// tallowfen-cli send, run as a program with the pretended amulecmd and ed2k programs.
#include "FakeAmule.h"

#include "platform/Process.h"

#include <gtest/gtest.h>

namespace {
const std::string PasswordHash = "5EF50BDFAEBA5BE9DABDC9804099A663";

struct TSendRun {
    int ExitStatus = -1;
    std::string Out;
    std::string Err;
};

class CliSendTest : public ::testing::Test {
protected:
    // Writes remote.conf naming localhost:4712 with PasswordHash, then tells the fake which hash
    // it accepts. Passing any other hash makes the fake refuse the password. Tests that skip this
    // call have no remote.conf, and send then goes through the ed2k command.
    void SetUpExternalConnections(const std::string& acceptedPassword) {
        fake.WriteConfig("remote.conf", "[EC]\nHost=localhost\nPort=4712\nPassword=" + PasswordHash + "\n");
        fake.AcceptPassword(acceptedPassword);
    }
    // Runs the command with the fake home and only the fake programs in PATH; standard
    // error goes to a file of its own so the two streams can be told apart.
    TSendRun Send(const std::vector<std::string>& links) const {
        const std::string errFile = fake.Home() + "stderr";
        // The shell execs the CLI, with $0 as its path and "$@" as the remaining words, after
        // pointing file descriptor 2 at $SEND_ERR. Only the CLI's standard output is then left for
        // result.Output.
        std::vector<std::string> arguments = {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>\"$SEND_ERR\"",
                                              TALLOWFEN_CLI_PATH, "send"};
        arguments.insert(arguments.end(), links.begin(), links.end());
        const TProcessResult result = RunProcess(
            {arguments, {"HOME=" + fake.Home(), "PATH=" + fake.Bin(), "SEND_ERR=" + errFile}, "", 60000});
        // Standard error is read back from the file the wrapper wrote. A run that wrote nothing
        // there gives an empty Err.
        return {result.ExitStatus, result.Output, TFakeAmule::ReadFile(errFile)};
    }

    TFakeAmule fake;
};
}  // namespace

// One link name is plain ASCII and one is not. A single amulecmd run must carry both links, and
// Listed keeps them in the order they were sent.
TEST_F(CliSendTest, OneAgentTakesEveryLinkInOneCommitAndOneJsonLineTellsTheWay) {
    SetUpExternalConnections(PasswordHash);
    const TSendRun run = Send({FileLink("a.avi", HashOf(1)), FileLink("中文.avi", HashOf(2))});
    EXPECT_EQ(run.ExitStatus, 0);
    EXPECT_EQ(run.Out, "{\"queued\":2,\"via\":\"ec\"}\n");
    EXPECT_EQ(run.Err, "");
    EXPECT_EQ(fake.AmulecmdRuns().size(), 1u);
    EXPECT_EQ(fake.Listed(), (std::vector<std::string>{HashOf(1), HashOf(2)}));
}

TEST_F(CliSendTest, WithoutExternalConnectionsTheEd2kCommandIsNamed) {
    const TSendRun run = Send({FileLink("a.avi", HashOf(1))});
    EXPECT_EQ(run.ExitStatus, 0);
    EXPECT_EQ(run.Out, "{\"queued\":1,\"via\":\"ed2k\"}\n");
}

TEST_F(CliSendTest, TheAgentsErrorGoesToStandardErrorWithStatusThree) {
    // The accepted hash differs from the one in remote.conf, so the fake refuses. The message must
    // name the remote.conf path but must not contain the hash itself.
    SetUpExternalConnections("0123456789ABCDEF0123456789ABCDEF");
    const TSendRun refused = Send({FileLink("a.avi", HashOf(1))});
    EXPECT_EQ(refused.ExitStatus, 3);
    EXPECT_EQ(refused.Out, "");
    EXPECT_EQ(refused.Err, "tallowfen-cli: aMule's External Connections refused the password set in " +
                               fake.AmuleFolder() + "remote.conf\n");
    EXPECT_EQ(refused.Err.find(PasswordHash), std::string::npos);

    // A link without the ed2k scheme fails before either program is tried. It is quoted back as
    // given.
    const TSendRun notALink = Send({"http://example.invalid/a.avi"});
    EXPECT_EQ(notALink.ExitStatus, 3);
    EXPECT_EQ(notALink.Err, "tallowfen-cli: not an ed2k link: \"http://example.invalid/a.avi\"\n");

    // With both fake programs gone from PATH, neither route is left. The error names both missing
    // programs, in one line joined by "; ".
    fake.Remove("amulecmd");
    fake.Remove("ed2k");
    const TSendRun noWay = Send({FileLink("a.avi", HashOf(1))});
    EXPECT_EQ(noWay.ExitStatus, 3);
    EXPECT_EQ(noWay.Out, "");
    EXPECT_EQ(noWay.Err, "tallowfen-cli: aMule cannot take links: amulecmd (amule-utils) is not installed; "
                         "the ed2k command (amule-utils) is not installed\n");
}

TEST_F(CliSendTest, NoLinkIsAUsageError) {
    // No links at all is a usage error. It gives status 2, and the usage text on standard error
    // mentions "send LINK...".
    const TSendRun run = Send({});
    EXPECT_EQ(run.ExitStatus, 2);
    EXPECT_EQ(run.Out, "");
    EXPECT_NE(run.Err.find("send LINK..."), std::string::npos) << run.Err;
}
