// tallowfen-cli parse: the JSON picture of a page, run as the maintainer runs it.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

using TJson = nlohmann::ordered_json;

// Status is the exit code, or -1 when popen failed or the tool did not exit normally.
struct TRun {
    int Status = -1;
    std::string Out;
};

// The unnamed ofstream is flushed and closed at the end of its statement, so the file is complete
// before the path is returned.
std::string WriteInput(const std::string& name, const std::string& bytes) {
    const std::string path = testing::TempDir() + "tallowfen-parse-" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// Runs the command line with the arguments (already quoted where needed).
TRun RunCli(const std::string& args) {
    // The quotes keep a CLI path with spaces whole for the shell; args go in unquoted, and
    // standard error is dropped so Out holds only the JSON.
    const std::string command = "'" TALLOWFEN_CLI "' parse " + args + " 2>/dev/null";
    TRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return run;
    char buffer[4096];
    std::size_t count;
    while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        run.Out.append(buffer, count);
    const int status = pclose(pipe);
    // Only a normal exit yields a code, so a crash shows as -1 and fails every status check.
    run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// ordered_json keeps the printed key order, so the compact dump checks keys, values and order at
// once. Positions count from 1: pos 13 is the 'G' after the link's '>' (0-based 12), and pos 10 is
// the 'u' of href (0-based 9).
TEST(ParseDump, PrintsEveryKeyInOrder) {
    const std::string file = WriteInput("link.html", "<a href=\"u\">Go</a>");
    const TRun run = RunCli("'" + file + "'");
    ASSERT_EQ(run.Status, 0);
    EXPECT_EQ(TJson::parse(run.Out).dump(),
              R"({"tags":[{"name":"a","isText":false,"isClosing":false,"source":"a href=\"u\"","text":"Go",)"
              R"("pos":13,"owner":-1,"class":"link","attrs":[{"name":"href","value":"u","pos":10}]},)"
              R"({"name":"","isText":true,"isClosing":false,"source":"Go","text":"Go","pos":13,"owner":0,)"
              R"("class":"tag","attrs":[]}],"tables":[],"links":[{"tag":0,"tags":[1],"linkText":"Go"}],)"
              R"("forms":[],"images":[],"frames":[],"metaTags":[],"title":"","author":"","description":"",)"
              R"("keywords":""})");
}

TEST(ParseDump, ShowsTheCollectionsOfAPage) {
    const std::string page =
        "<title>T</title><table><tr><td><a href=\"u\">Go</a></td></tr></table>"
        "<form name=f><input name=q></form><img src=i><iframe src=s><meta name=author content=A>";
    const TRun run = RunCli("--method all '" + WriteInput("page.html", page) + "'");
    ASSERT_EQ(run.Status, 0);
    const TJson dump = TJson::parse(run.Out);
    std::vector<std::string> classes;
    for (const TJson& tag : dump["tags"])
        classes.push_back(tag["class"]);
    EXPECT_EQ(classes, (std::vector<std::string>{"tag", "tag", "table", "row", "cell", "link", "tag", "form",
                                                 "tag", "image", "frame", "meta"}));
    EXPECT_EQ(dump["tags"][1]["text"], "T");
    EXPECT_EQ(dump["tags"][1]["owner"], 0);
    // Tag 11 is the meta tag and attrs[1] its content attribute: 126 characters precede the tag
    // and the 'A' sits 26 further on, at 0-based 152, so its pos is 153.
    EXPECT_EQ(dump["tags"][11]["attrs"][1]["pos"], 153);
    // Indices point into tags: the cell (4) holds the link (5) and its text (6).
    EXPECT_EQ(dump["tables"].dump(), R"([{"tag":2,"rows":[{"tag":3,"cells":[{"tag":4,"tags":[5,6]}]}]}])");
    EXPECT_EQ(dump["links"].dump(), R"([{"tag":5,"tags":[6],"linkText":"Go"}])");
    EXPECT_EQ(dump["forms"].dump(), R"([{"tag":7,"controls":[8]}])");
    EXPECT_EQ(dump["images"].dump(), "[9]");
    EXPECT_EQ(dump["frames"].dump(), "[10]");
    EXPECT_EQ(dump["metaTags"].dump(), "[11]");
    EXPECT_EQ(dump["title"], "T");
    EXPECT_EQ(dump["author"], "A");
}

TEST(ParseDump, MethodsAndClosingMarkers) {
    struct TCase {
        const char* Options;
        const char* Names;  // name and isClosing of every tag
    };
    // The unfinished "<i" never appears. A text tag has an empty name and adds a lone space, so "b
    // " is the b tag plus the text x.
    const TCase cases[] = {
        {"", "b "},
        {"--method tags", "b "},
        {"--method all", "b  "},
        {"--method text", " "},
        {"--closing", "b /b "},
        {"--method text --closing", " /b "},
    };
    const std::string file = WriteInput("methods.html", "<b>x</b><i");
    for (const TCase& c : cases) {
        const TRun run = RunCli(std::string(c.Options) + " '" + file + "'");
        ASSERT_EQ(run.Status, 0) << c.Options;
        const TJson dump = TJson::parse(run.Out);
        std::string names;
        for (const TJson& tag : dump["tags"])
            names += (tag["isClosing"].get<bool>() ? "/" : "") + tag["name"].get<std::string>() + " ";
        EXPECT_EQ(names, c.Names) << c.Options;
    }
}

TEST(ParseDump, ReadsUtf8FromStandardInput) {
    // "\xff" is no UTF-8 and reads as U+FFFD; "\xe4\xbd\xa0" is one UTF-16 unit.
    const std::string file = WriteInput("stdin.html", "<p>\xe4\xbd\xa0\xff</p><i>");
    // A lone "-" reads standard input, which the shell fills from the file.
    const TRun run = RunCli("--method all - < '" + file + "'");
    ASSERT_EQ(run.Status, 0);
    const TJson dump = TJson::parse(run.Out);
    ASSERT_EQ(dump["tags"].size(), 3u);
    EXPECT_EQ(dump["tags"][1]["source"], "\xe4\xbd\xa0\xef\xbf\xbd");
    // Positions count UTF-16 units: the input is 14 bytes but 12 units, and the <i> tag's pos is
    // one past that.
    EXPECT_EQ(dump["tags"][2]["pos"], 13);  // "<p>" + 2 units + "</p><i>"
}

// Usage errors exit with 2; an input that cannot be opened exits with 3.
TEST(ParseDump, RefusesWrongArguments) {
    const std::string file = WriteInput("args.html", "<b>");
    for (const std::string& args : {std::string(""), "--method html '" + file + "'", std::string("--method"),
                                   "--bogus '" + file + "'", "'" + file + "' '" + file + "'"}) {
        EXPECT_EQ(RunCli(args).Status, 2) << args;
    }
    EXPECT_EQ(RunCli("'" + testing::TempDir() + "tallowfen-parse-missing/none.html'").Status, 3);
}

}  // namespace
