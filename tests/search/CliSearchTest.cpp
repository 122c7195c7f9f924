// tallowfen-cli search and link, run as programs against the demo services.
#include "DemoServices.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {
using json = nlohmann::ordered_json;

// ExitStatus stays -1 when the command could not start or did not exit normally.
struct TCliRun {
    int ExitStatus = -1;
    std::vector<json> Lines;
};

class CliSearchTest : public ::testing::Test {
protected:
    // One set of demo services serves the whole suite.
    static void SetUpTestSuite() {
        TDemoOptions options;
        options.CatalogueSize = 155;   // the empty keyword finds every one of them
        // Item 3 answers with the overload page; the batch link test relies on it.
        options.OverloadItems = {3};
        demo = new TDemoServices(options);
    }
    static void TearDownTestSuite() {
        delete demo;
        demo = nullptr;
    }

    // Runs the command with the demo's roots; every line of its output must be JSON.
    static TCliRun Run(const std::string& arguments) {
        // The variables point the CLI at the demo roots. LC_ALL=C.UTF-8 makes it write UTF-8.
        const std::string command = "TALLOWFEN_SITE_URL='" + demo->Roots().Site +
                                    "' TALLOWFEN_ACCOUNT_URL='" + demo->Roots().Account +
                                    "' LC_ALL=C.UTF-8 '" TALLOWFEN_CLI_PATH "' " + arguments;
        TCliRun run;
        FILE* out = ::popen(command.c_str(), "r");
        if (out == nullptr) return run;
        std::string text;
        char buffer[4096];
        // Reading to end of file collects all output before pclose waits for the process.
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) text.append(buffer, n);
        const int status = ::pclose(out);
        // pclose returns a wait status; a run ended by a signal is recorded as -1.
        run.ExitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::size_t start = 0;
        // Each newline-terminated line is parsed; json::parse throws on non-JSON text, which fails
        // the test. A final line without a newline is never parsed, and the next check catches it.
        for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            run.Lines.push_back(json::parse(text.substr(start, end - start)));
        EXPECT_EQ(start, text.size()) << "output ends without a line break";
        return run;
    }

    static TDemoServices* demo;
};
TDemoServices* CliSearchTest::demo = nullptr;
}  // namespace

TEST_F(CliSearchTest, FirstPassPrintsEveryMessageThenTheCounters) {
    const TCliRun run = Run("search ''");
    EXPECT_EQ(run.ExitStatus, 0);
    ASSERT_EQ(run.Lines.size(), 13u);   // code 2, ten pages, code 1, the counters
    // The announced max of 100 matches the ten pages of ten records that follow.
    EXPECT_EQ(run.Lines[0], (json{{"code", 2}, {"max", 100}}));
    for (int page = 1; page <= 10; ++page) {
        const json& line = run.Lines[page];
        EXPECT_EQ(line["code"], 0);
        ASSERT_EQ(line["records"].size(), 10u);
        const json& record = line["records"][0];
        std::vector<std::string> keys;
        for (const auto& item : record.items()) keys.push_back(item.key());
        EXPECT_EQ(keys, (std::vector<std::string>{"keyWords", "caption", "searchUrl", "referer", "size"}));
        // The referer carries the page number and an empty w= for the empty keyword.
        EXPECT_EQ(record["referer"], demo->Roots().Site + "/s.php?w=&order=0&page=" + std::to_string(page));
    }
    EXPECT_EQ(run.Lines[11], (json{{"code", 1}}));
    // Compared as text because ordered_json keeps key order. 155 results at 10 per page make 16
    // pages, and the first pass stops at page 10.
    EXPECT_EQ(run.Lines[12].dump(), R"({"total":155,"pageCount":16,"currentPage":10,"fetchPassCount":1})");
}

TEST_F(CliSearchTest, AllPagesPagesOnUntilEveryResultArrived) {
    // With --pages all a second pass fetches pages 11 to 16, hence fetchPassCount 2.
    const TCliRun run = Run("search --pages all ''");
    EXPECT_EQ(run.ExitStatus, 0);
    std::size_t records = 0;
    for (const json& line : run.Lines)
        if (line.contains("records")) records += line["records"].size();
    EXPECT_EQ(records, 155u);
    EXPECT_EQ(run.Lines.back().dump(), R"({"total":155,"pageCount":16,"currentPage":16,"fetchPassCount":2})");
}

TEST_F(CliSearchTest, NothingFoundEndsWithCodeFour) {
    const TCliRun run = Run("search 'no such title at all'");
    EXPECT_EQ(run.ExitStatus, 0);
    // The code 4 line, then the counters.
    ASSERT_EQ(run.Lines.size(), 2u);
    EXPECT_EQ(run.Lines[0], (json{{"code", 4}}));
}

TEST_F(CliSearchTest, AnUnreachableSiteEndsWithCodeThree) {
    // Nothing listens on port 1 of the loopback address, so the connection fails. Run is not used
    // because only the first line's text and the exit code are checked.
    const std::string command = "TALLOWFEN_SITE_URL=http://127.0.0.1:1 '" TALLOWFEN_CLI_PATH "' search x";
    FILE* out = ::popen(command.c_str(), "r");
    ASSERT_NE(out, nullptr);
    char buffer[256] = {};
    const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, out);
    const int status = ::pclose(out);
    // Exactly the 11 characters of {"code":3} and its newline.
    EXPECT_EQ(std::string(buffer, n).substr(0, 11), "{\"code\":3}\n");
    EXPECT_EQ(WEXITSTATUS(status), 3);
}

TEST_F(CliSearchTest, LinkOneAndABatch) {
    const std::string site = demo->Roots().Site;
    const TCliRun single = Run("link --referer '" + site + "/' '" + site + "/d/1.html'");
    EXPECT_EQ(single.ExitStatus, 0);
    ASSERT_EQ(single.Lines.size(), 1u);
    EXPECT_EQ(single.Lines[0], (json{{"code", 1}, {"status", ""}, {"ed2k", demo->Catalogue().Find(1)->Ed2kLink()}}));

    const std::string batchFile = ::testing::TempDir() + "tallowfen-batch.txt";
    // Each batch line is a detail URL, a tab, then a referer.
    std::ofstream(batchFile) << site << "/d/2.html\t" << site << "/\n" << site << "/d/3.html\tr\n";
    const TCliRun batch = Run("link --batch '" + batchFile + "'");
    // The run exits with 3 because item 3 is overloaded.
    EXPECT_EQ(batch.ExitStatus, 3);   // the overloaded item
    ASSERT_EQ(batch.Lines.size(), 3u);
    EXPECT_EQ(batch.Lines[0], (json{{"code", 2}, {"status", ""}, {"ed2k", demo->Catalogue().Find(2)->Ed2kLink()}}));
    // The overloaded item reports status "L" and an empty ed2k. The closing line then carries code
    // 3.
    EXPECT_EQ(batch.Lines[1], (json{{"code", 2}, {"status", "L"}, {"ed2k", ""}}));
    EXPECT_EQ(batch.Lines[2], (json{{"code", 3}}));
}
