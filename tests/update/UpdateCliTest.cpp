// End to end without the window: tallowfen-cli, copied into a client folder of its own,
// checks and installs an update served by the demo services; then nau, started with
// the printed command line, replaces the client's files and starts the new client.
#include "UpdateTestSupport.h"

#include "DemoServices.h"
#include "platform/Files.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <memory>
#include <thread>

// Needed to copy the test's environment for posix_spawn.
extern char** environ;

namespace {
using json = nlohmann::ordered_json;
namespace fs = std::filesystem;

// ExitStatus stays -1 if popen failed or the program did not exit normally. Lines holds one parsed
// JSON value per output line.
struct TProgramRun {
    int ExitStatus = -1;
    std::vector<json> Lines;
};

class UpdateCliTest : public ::testing::Test {
protected:
    // One demo server serves the whole suite; each test changes the files it serves through Serve.
    static void SetUpTestSuite() { Demo = new TDemoServices(TDemoOptions()); }
    static void TearDownTestSuite() {
        delete Demo;
        Demo = nullptr;
    }
    void SetUp() override {
        fs::create_directories(Client());
        fs::create_directories(TempDir());
        // Copies are run so that the updater replaces files in the scratch client folder and never
        // the built programs.
        fs::copy_file(TALLOWFEN_CLI_PATH, Client() + "tallowfen-cli");
        fs::copy_file(TALLOWFEN_NAU_PATH, Client() + "nau");
    }
    std::string Client() const { return Scratch.Path() + "client/"; }
    std::string TempDir() const { return Scratch.Path() + "tmp/"; }
    std::string Environment() const {
        // A shell prefix of quoted assignments that apply to the one command, pointing the client
        // at the demo update server and the test's temporary folder.
        return "TALLOWFEN_UPDATE_URL='" + Demo->Roots().Update + "' TMPDIR='" + TempDir() + "' LC_ALL=C.UTF-8 ";
    }

    // A null description makes the server answer 404, as the check results with exit status 3
    // show. Without a package none is served.
    static void Serve(std::optional<std::string> description, std::optional<std::string> package = std::nullopt) {
        TDemoUpdateFiles files;
        files.VersionText = std::move(description);
        if (package) files.Package = std::make_shared<const std::string>(std::move(*package));
        Demo->State().SetUpdateFiles(std::move(files));
    }

    // Runs the client's copy of tallowfen-cli; every line of its output must be JSON.
    TProgramRun RunCli(const std::string& arguments) const {
        const std::string command = Environment() + "'" + Client() + "tallowfen-cli' " + arguments;
        TProgramRun run;
        // The whole command goes through the shell, which applies the environment prefix.
        FILE* out = popen(command.c_str(), "r");
        if (out == nullptr) return run;
        std::string text;
        char buffer[4096];
        // Reads to end of file before pclose, so the program never blocks on a full pipe.
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) text.append(buffer, n);
        const int status = pclose(out);
        run.ExitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::size_t start = 0;
        // Splits at line feeds and parses each line. json::parse throws on a line that is not
        // JSON, which fails the test. A final piece without a line feed is left over and caught by
        // the check below.
        for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            run.Lines.push_back(json::parse(text.substr(start, end - start)));
        EXPECT_EQ(start, text.size()) << "output ends without a line break";
        return run;
    }

    // Starts a command line as the client would: split at blanks, not waited for by
    // the starter; this test waits for its exit status.
    int RunCommandLine(const std::string& commandLine) const {
        std::vector<std::string> args;
        // Splits at single blanks and drops empty pieces, with no quoting. For example, "/c/nau
        // /c/ tallowfen-cli" gives three arguments.
        for (std::size_t start = 0, blank; start < commandLine.size(); start = blank + 1) {
            blank = commandLine.find(' ', start);
            if (blank == std::string::npos) blank = commandLine.size();
            if (blank > start) args.push_back(commandLine.substr(start, blank - start));
        }
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        std::vector<std::string> environment;
        // Any inherited TMPDIR is replaced by the test's folder, so nau uses the same temporary
        // folder as the client did.
        for (char** entry = environ; *entry; ++entry)
            if (std::string(*entry).rfind("TMPDIR=", 0) != 0) environment.emplace_back(*entry);
        environment.push_back("TMPDIR=" + TempDir());
        std::vector<char*> envp;
        for (std::string& entry : environment) envp.push_back(entry.data());
        envp.push_back(nullptr);
        pid_t pid = 0;
        // posix_spawn takes argv[0] as a path and does no PATH search, so the command line must
        // begin with a full path.
        if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
        int status = 0;
        // Waits only for nau. The client it starts is not waited for, which is why the test polls
        // for started.txt.
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Builds the expected output lines, each an object with one "code" member.
    static std::vector<json> Codes(std::initializer_list<int> codes) {
        std::vector<json> lines;
        for (const int code : codes) lines.push_back(json{{"code", code}});
        return lines;
    }

    static TDemoServices* Demo;
    TTempFolder Scratch;
};
TDemoServices* UpdateCliTest::Demo = nullptr;
}  // namespace

TEST_F(UpdateCliTest, CheckPrintsOneLinePerCode) {
    Serve(std::string(TALLOWFEN_TEST_VERSION));
    TProgramRun run = RunCli("update --check");
    EXPECT_EQ(run.ExitStatus, 0);
    // Code 2 is followed by 0 for an equal version, by 6 for another version, and by 5 with exit
    // status 3 when the description is missing.
    EXPECT_EQ(run.Lines, Codes({2, 0}));

    Serve(std::string("1.0.0.2"));
    run = RunCli("update --check");
    EXPECT_EQ(run.ExitStatus, 0);
    EXPECT_EQ(run.Lines, Codes({2, 6}));

    Serve(std::nullopt);
    run = RunCli("update --check");
    EXPECT_EQ(run.ExitStatus, 3);
    EXPECT_EQ(run.Lines, Codes({2, 5}));
}

TEST_F(UpdateCliTest, InstallThenTheUpdaterReplacesTheClientAndStartsTheNewOne) {
    const std::string source = Scratch.Path() + "source/";
    WriteFileAt(source + "tallowfen", "the new window client", 0755);
    // The new tallowfen-cli is a script that writes started.txt beside itself, which shows that
    // nau started it.
    WriteFileAt(source + "tallowfen-cli", "#!/bin/sh\necho started > \"$(dirname \"$0\")/started.txt\"\n", 0755);
    WriteFileAt(source + "nau", ReadFileAt(TALLOWFEN_NAU_PATH), 0755);
    WriteFileAt(source + "data/说明.txt", "new notes");
    Serve(std::string("1.0.0.2"), BuildPackage(source, "1.0.0.2"));

    const TProgramRun install = RunCli("update --install");
    EXPECT_EQ(install.ExitStatus, 0);
    // After 3, 4 and 7 comes one 8 for each of the four packaged files, nau included, and then 1.
    std::vector<json> expected = Codes({3, 4, 7, 8, 8, 8, 8, 1});
    // The relaunch line names nau, the client folder and the program to start, separated by single
    // blanks.
    const std::string commandLine = Client() + "nau " + Client() + " tallowfen-cli";
    expected.push_back(json{{"relaunch", commandLine}});
    EXPECT_EQ(install.Lines, expected);
    // _NUQ.txt in the temporary folder exists after the install and must be gone once nau has run.
    ASSERT_TRUE(FileExists(TempDir() + "_NUQ.txt"));
    EXPECT_NE(GetFileAttributesAt(Client() + "nau") & FILE_ATTRIBUTE_HIDDEN, 0u);

    EXPECT_EQ(RunCommandLine(commandLine), 0);
    // Polls up to 200 times at 50 ms, that is for at most 10 s.
    for (int i = 0; i < 200 && !FileExists(Client() + "started.txt"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(ReadFileAt(Client() + "started.txt"), "started\n");   // the new client ran
    EXPECT_EQ(ReadFileAt(Client() + "tallowfen"), "the new window client");
    EXPECT_EQ(ReadFileAt(Client() + "data/说明.txt"), "new notes");
    EXPECT_EQ(PermissionsOf(Client() + "tallowfen-cli"), 0755);
    EXPECT_FALSE(FileExists(TempDir() + "_NUQ.txt"));
    EXPECT_FALSE(FileExists(Client() + "NU_tmp/client.tmp"));
}
