// tallowfen-cli parse writes its document as it goes; the bytes must stay those of
// the whole document dumped with an indent of two, keys in the same order.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {
std::string RunParse(const std::string& arguments) {
    const std::string command = std::string("'") + TALLOWFEN_CLI_PATH + "' parse " + arguments + " 2>/dev/null";
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return out;
    char buffer[1 << 16];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, got);
    EXPECT_EQ(pclose(pipe), 0) << arguments;
    return out;
}

TEST(ParseLayout, StreamedDumpIsTheIndentedDocument) {
    const std::string pages[] = {
        TALLOWFEN_HTML_CORPUS "/page.html",       TALLOWFEN_HTML_CORPUS "/tables.html",
        TALLOWFEN_HTML_CORPUS "/attributes.html", TALLOWFEN_HTML_CORPUS "/links.html",
        TALLOWFEN_HTML_CORPUS "/comments.html",   TALLOWFEN_HTML_CORPUS "/wide.bin",
        TALLOWFEN_BENCH_PAGES "/results-a.html",
    };
    for (const std::string& page : pages) {
        for (const char* options : {"", "--method all --closing", "--method text"}) {
            SCOPED_TRACE(page + " " + options);
            const std::string out = RunParse(std::string(options) + " '" + page + "'");
            ASSERT_FALSE(out.empty());
            EXPECT_TRUE(out == nlohmann::ordered_json::parse(out).dump(2) + "\n");
        }
    }
}
}  // namespace
