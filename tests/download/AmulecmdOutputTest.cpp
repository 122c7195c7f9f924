// Reading amulecmd's output: the texts below are what amulecmd 2.3.3 printed on this
// kind of machine, byte for byte.
#include "download/AmulecmdOutput.h"

#include <gtest/gtest.h>

namespace {
// The lines amulecmd prints before its first prompt. The tests use them as the lead-in of a full
// session, and on their own as output that holds no answer at all.
const std::string Banner =
    "This is amulecmd 2.3.3\n"
    "\n"
    "Creating client...\n"
    "Succeeded! Connection established to aMule 2.3.3\n"
    "\n"
    "---------------------------------------\n"
    "|          aMule text client          |\n"
    "---------------------------------------\n"
    "\n"
    "Use 'Help' for command list\n"
    "\n";

// Four commands, each answered after a "aMulecmd$ " prompt. The second add is refused. The third
// repeats the first link and is still answered as a success. "show dl" lists two files, each
// followed by a tab-led status line, so that answer has four lines. The closing empty prompt is
// followed only by the goodbye line.
const std::string Session =
    Banner +
    "aMulecmd$ add ed2k://|file|test%20one.avi|12345|0123456789ABCDEF0123456789ABCDEF|/\n"
    " > Operation was successful.\n"
    "aMulecmd$ add ed2k://|file|bad|\n"
    " > Request failed with the following error: Invalid link or already on list.\n"
    "aMulecmd$ add ed2k://|file|test%20one.avi|12345|0123456789ABCDEF0123456789ABCDEF|/\n"
    " > Operation was successful.\n"
    "aMulecmd$ show dl\n"
    " > 0123456789ABCDEF0123456789ABCDEF test one.avi\n"
    " > \t [0.0%]    0/   0          - Waiting - 001.part.met - Auto [Hi]\n"
    " > 11112222333344445555666677778888 中文名.mkv\n"
    " > \t [0.0%]    0/   0          - Waiting - 002.part.met - Auto [Hi]\n"
    "aMulecmd$ \n"
    "Ok, exiting aMulecmd...\n";
}  // namespace

TEST(AmulecmdOutput, EachPromptIsFollowedByTheAnswerToItsCommand) {
    const std::vector<std::vector<std::string>> answers = SessionAnswers(Session);
    ASSERT_EQ(answers.size(), 5u);   // four commands, then the end of the input
    EXPECT_TRUE(IsSuccessAnswer(answers[0]));
    EXPECT_FALSE(IsSuccessAnswer(answers[1]));
    // Answer lines come back without their leading " > " marker.
    EXPECT_EQ(answers[1], std::vector<std::string>{
                              "Request failed with the following error: Invalid link or already on list."});
    EXPECT_TRUE(IsSuccessAnswer(answers[2]));
    // The two hash lines and the two status lines of "show dl".
    EXPECT_EQ(answers[3].size(), 4u);
    // The goodbye line carries no " > " marker, so the last prompt's answer stays empty.
    EXPECT_TRUE(answers[4].empty());
    // Only the hash lines give hashes. The status lines under them are skipped.
    EXPECT_EQ(ListedHashes(answers[3]),
              (std::set<std::string>{"0123456789ABCDEF0123456789ABCDEF", "11112222333344445555666677778888"}));
}

TEST(AmulecmdOutput, AnAnswerOnThePromptLineCounts) {
    // The first answer sits on its prompt's own line, right after "aMulecmd$ ". The second prompt
    // ends the input with an empty answer.
    const auto answers = SessionAnswers("aMulecmd$  > Operation was successful.\naMulecmd$ \n");
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_TRUE(IsSuccessAnswer(answers[0]));
}

TEST(AmulecmdOutput, NoPromptMeansNoAnswers) {
    const std::string refused =
        "This is amulecmd 2.3.3\n\nCreating client...\n"
        "External Connection: Access denied because: Authentication failed: wrong password.\n"
        "Connection Failed. Unable to connect to localhost:24712\n";
    // Error lines before any prompt are not answers, and empty output gives none either.
    EXPECT_TRUE(SessionAnswers(refused).empty());
    EXPECT_TRUE(SessionAnswers("").empty());
}

TEST(AmulecmdOutput, ARunWithCommandOptionAnswersWithoutAPrompt) {
    const std::string output =
        "This is amulecmd 2.3.3\n\nCreating client...\nSucceeded! Connection established to aMule 2.3.3\n"
        " > Operation was successful.\n";
    // CommandAnswer reads the " > " lines of a run that had no prompt.
    EXPECT_TRUE(IsSuccessAnswer(CommandAnswer(output)));
    EXPECT_FALSE(IsSuccessAnswer(CommandAnswer(Banner)));
    // A success answer is exactly one success line. Two of them do not count.
    EXPECT_FALSE(IsSuccessAnswer({"Operation was successful.", "Operation was successful."}));
}

TEST(AmulecmdOutput, OnlyHashLinesOfTheDownloadListCount) {
    const std::vector<std::string> answer = {
        "0123456789abcdef0123456789abcdef lower case.avi",
        "\t [0.0%]    0/   0          - Waiting - 001.part.met - Auto [Hi]",
        "0123456789ABCDEF0123456789ABCDE short.avi",
        "0123456789ABCDEF0123456789ABCDEFG long.avi",
        "0123456789ABCDEF0123456789ABCDEX nonhex.avi",
        "0123456789ABCDEF0123456789ABCDEF",
    };
    // Only a first word of exactly 32 upper-case hex digits counts. The lower-case, short, long
    // and non-hex lines drop out, while a hash with nothing after it stays.
    EXPECT_EQ(ListedHashes(answer), std::set<std::string>{"0123456789ABCDEF0123456789ABCDEF"});
}

TEST(AmulecmdOutput, ConnectionFailuresAreToldInWordsWithoutThePassword) {
    const struct {
        const char* output;
        const char* says;
    } cases[] = {
        {"Creating client...\nExternal Connection: Access denied because: Authentication failed: wrong "
         "password.\nConnection Failed. Unable to connect to localhost:24712\n",
         "aMule's External Connections refused the password set in /h/.aMule/remote.conf"},
        {"Creating client...\nConnection Failed. Unable to connect to localhost:4712\n",
         "aMule did not answer on External Connections (Connection Failed. Unable to connect to "
         "localhost:4712); is aMule running with External Connections on?"},
        {"Enter password for mule connection: This is amulecmd 2.3.3\n",
         "amulecmd asked for a password although /h/.aMule/remote.conf holds one"},
        {"Segmentation fault\n\n", "amulecmd carried out nothing; its last words: Segmentation fault"},
        {"", "amulecmd carried out nothing; its last words: nothing"},
    };
    // Each output maps to one sentence that names the remote.conf path. The last non-empty line is
    // quoted when nothing else matches, and "nothing" is quoted for empty output.
    for (const auto& c : cases) EXPECT_EQ(ConnectionFailure(c.output, "/h/.aMule/remote.conf"), c.says);
}

TEST(AmulecmdOutput, TheHashOfAFileLink) {
    const struct {
        const char* link;
        const char* hash;
    } cases[] = {
        {"ed2k://|file|a.avi|700|0123456789ABCDEF0123456789ABCDEF|/", "0123456789ABCDEF0123456789ABCDEF"},
        {"ed2k://|file|a.avi|700|0123456789abcdef0123456789abcdef|h=XYZ|/", "0123456789ABCDEF0123456789ABCDEF"},
        {"ED2K://|FILE|a.avi|700|0123456789ABCDEF0123456789ABCDEF|/", "0123456789ABCDEF0123456789ABCDEF"},
        {"ed2k://|file|中文.avi|700|0123456789ABCDEF0123456789ABCDEF|/", "0123456789ABCDEF0123456789ABCDEF"},
        {"ed2k://|file|a.avi|700|0123456789ABCDEF0123456789ABCDE|/", ""},
        {"ed2k://|file|a.avi|700|0123456789ABCDEF0123456789ABCDEX|/", ""},
        {"ed2k://|file|a.avi|700", ""},
        {"ed2k://|", ""},
        {"ed2k://|server|127.0.0.1|4661|/", ""},
        {"http://|file|a.avi|700|0123456789ABCDEF0123456789ABCDEF|/", ""},
    };
    // Scheme and "file" match in any case, and the hash comes back upper-cased. Fields after the
    // hash are ignored. A wrong length, a non-hex digit, a cut-off link, a server link or another
    // scheme gives an empty string.
    for (const auto& c : cases) EXPECT_EQ(Ed2kFileHash(c.link), c.hash) << c.link;
}

TEST(AmulecmdOutput, AShortLinkIsCutBetweenCharacters) {
    EXPECT_EQ(ShortLink("ed2k://|file|a|"), "ed2k://|file|a|");
    const std::string ascii(200, 'a');
    // Longer links keep their first 120 bytes, followed by "...".
    EXPECT_EQ(ShortLink(ascii), std::string(120, 'a') + "...");
    // "中" is three bytes: after 118 ASCII bytes the cut at 120 falls inside the first one.
    const std::string mixed = std::string(118, 'a') + "中中中";
    // The cut backs off to byte 118, so no partial UTF-8 sequence is left before the "...".
    EXPECT_EQ(ShortLink(mixed), std::string(118, 'a') + "...");
}
