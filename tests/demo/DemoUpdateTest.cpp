/*
 * Tests the update service: the version description at /Update/Client.nu, the package at
 * /Update/Client.nup, and the /_control/update path that switches both. A package is an encrypted
 * 7z archive built from a folder, with a version trailer appended to it. The tests save the
 * package and check it with the client's own ReadFileTailText and with the 7z program run through
 * the shell. The suite starts its services with a package root in a scratch folder, so control
 * requests may pack only folders below it. One test starts its own services with no root, and
 * SetUp restores the default version text with no package before each test.
 */
#include "DemoTestSupport.h"
#include "DemoUpdate.h"
#include "common/FunLib.h"
#include "platform/Exception.h"

#include <nlohmann/json.hpp>

#include <clocale>
#include <iterator>

namespace {

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file as bytes; a file that cannot be opened gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs 7z on a file; the exit status and what it printed.
std::pair<int, std::string> Run7z(const TScratch& scratch, const std::string& arguments)
{
    const auto log = scratch.Path() / "7z-output.txt";
    // Input comes from /dev/null so 7z cannot wait for a password, the UTF-8 locale makes it list
    // names in UTF-8, and all output goes to a log in the scratch folder.
    const std::string command = "LC_ALL=C.UTF-8 7z " + arguments + " </dev/null >'" + log.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    // The status is -1 when 7z did not exit normally.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(log)};
}

void MakePackageFolder(const TScratch& scratch)
{
    scratch.Write("package/Tallowfen搜索加强版.EXE", "the new client");
    scratch.Write("package/NAU.exe", "the updater");
    // A nested folder, non-ASCII names and binary content check that both names and bytes come
    // back unchanged.
    scratch.Write("package/skins/主题.png", std::string("\x89PNG\r\n\x1a\n", 8) + "pixels");
}

// The control path may pack folders below the suite's package root only.
class DemoUpdate : public TDemoServicesTest {
protected:
    static void SetUpTestSuite()
    {
        std::setlocale(LC_ALL, "C.UTF-8");
        // The package root must exist before the services start, because their options name it.
        FPackageRoot = std::make_unique<TScratch>();
        TDemoOptions options;
        options.PackageRoot = FPackageRoot->Path().string();
        StartServices(options);
    }
    static void TearDownTestSuite()
    {
        // The services stop before the package root they use is removed.
        TDemoServicesTest::TearDownTestSuite();
        FPackageRoot.reset();
    }
    static const std::filesystem::path& PackageRoot() { return FPackageRoot->Path(); }
    void SetUp() override
    {
        TDemoServicesTest::SetUp();
        // Only the default version text is set, so each test starts with no package served.
        TDemoUpdateFiles files;
        files.VersionText = DemoDefaultVersionText;
        Services().State().SetUpdateFiles(files);
    }

    static inline std::unique_ptr<TScratch> FPackageRoot;
};

} // namespace

TEST_F(DemoUpdate, DescriptionIsTheClientsOwnVersionByDefault)
{
    const TFetched description = FetchGet(Roots().Update, "/Update/Client.nu");
    EXPECT_EQ(description.Status, 200);
    EXPECT_EQ(description.Body, TALLOWFEN_TEST_VERSION);   // no line break: it must equal the version text
    EXPECT_EQ(FetchGet(Roots().Update, "/Update/Client.nup").Status, 404);
}

TEST_F(DemoUpdate, PackageIsAnEncryptedArchiveWithReadableNamesAndTheTrailer)
{
    const TScratch scratch(PackageRoot());
    MakePackageFolder(scratch);
    const std::string body = R"({"version":"1.0.0.2","packageDir":")" + (scratch.Path() / "package").string() + "\"}";
    const TFetched set = FetchPost(Roots().Update, "/_control/update", body, "application/json");
    ASSERT_EQ(set.Status, 200) << set.Body;

    EXPECT_EQ(FetchGet(Roots().Update, "/Update/Client.nu").Body, "1.0.0.2");
    const TFetched package = FetchGet(Roots().Update, "/Update/Client.nup");
    ASSERT_EQ(package.Status, 200);
    const auto saved = scratch.Path() / "client.tmp";
    std::ofstream(saved, std::ios::binary) << package.Body;

    // The client's own trailer reader finds the announced version.
    EXPECT_EQ(ReadFileTailText(saved.string()), u"1.0.0.2");
    // The package body must end with FileTailMarker itself.
    ASSERT_EQ(package.Body.compare(package.Body.size() - FileTailMarker.size(), FileTailMarker.size(), FileTailMarker), 0);

    // Names without the password; contents only with it.
    const auto [listed, listing] = Run7z(scratch, "l -slt '" + saved.string() + "'");
    EXPECT_EQ(listed, 0) << listing;   // the trailer is only a warning
    for (const char* name : {"Path = Tallowfen搜索加强版.EXE", "Path = NAU.exe", "Path = skins/主题.png"})
        EXPECT_NE(listing.find(name), std::string::npos) << name << "\n" << listing;
    // Each of the three entries is encrypted even though its name is listed.
    EXPECT_EQ(CountOf(listing, "Encrypted = +"), 3u) << listing;

    const auto [wrong, wrongOutput] = Run7z(scratch, "t -pwrong '" + saved.string() + "'");
    // A wrong password must make the archive test fail.
    EXPECT_NE(wrong, 0) << wrongOutput;
    const auto out = scratch.Path() / "out";
    const auto [extracted, extractOutput] =
        Run7z(scratch, "x -p" + std::string(DemoDefaultPackagePassword) + " -o'" + out.string() + "' '" + saved.string() + "'");
    EXPECT_EQ(extracted, 0) << extractOutput;
    EXPECT_EQ(ReadFile(out / "Tallowfen搜索加强版.EXE"), "the new client");
    EXPECT_EQ(ReadFile(out / "skins" / "主题.png"), std::string("\x89PNG\r\n\x1a\n", 8) + "pixels");
}

TEST_F(DemoUpdate, ControlSetsTrailerVersionAndMissingFilesApart)
{
    const TScratch scratch(PackageRoot());
    MakePackageFolder(scratch);
    const std::string dir = (scratch.Path() / "package").string();
    // packageVersion sets only the trailer's version; the description keeps the default version,
    // as checked below.
    ASSERT_EQ(FetchPost(Roots().Update, "/_control/update",
                        R"({"packageDir":")" + dir + R"(","packageVersion":"9.9.9.9"})", "application/json").Status,
              200);
    const auto saved = scratch.Path() / "client.tmp";
    std::ofstream(saved, std::ios::binary) << FetchGet(Roots().Update, "/Update/Client.nup").Body;
    EXPECT_EQ(ReadFileTailText(saved.string()), u"9.9.9.9");
    EXPECT_EQ(FetchGet(Roots().Update, "/Update/Client.nu").Body, TALLOWFEN_TEST_VERSION);

    // Null for both turns both files off, and both then answer 404.
    ASSERT_EQ(FetchPost(Roots().Update, "/_control/update", R"({"version":null,"package":null})", "application/json").Status, 200);
    EXPECT_EQ(FetchGet(Roots().Update, "/Update/Client.nu").Status, 404);
    EXPECT_EQ(FetchGet(Roots().Update, "/Update/Client.nup").Status, 404);

    const TFetched bad = FetchPost(Roots().Update, "/_control/update",
                                   R"({"packageDir":")" + (scratch.Path() / "missing").string() + "\"}", "application/json");
    // A folder that does not exist is refused with 400 and a message naming it.
    EXPECT_EQ(bad.Status, 400);
    EXPECT_NE(bad.Body.find("missing"), std::string::npos);
}

// A page in a browser must not make the services pack a folder it names: only folders
// below the package root go, links resolved.
TEST_F(DemoUpdate, PackagesComeOnlyFromBelowThePackageRoot)
{
    const TScratch outside;
    MakePackageFolder(outside);
    const TScratch inside(PackageRoot());
    std::filesystem::create_directory_symlink(outside.Path() / "package", inside.Path() / "link");
    // Four ways out: a folder elsewhere, a symbolic link below the root that points out, a path
    // that climbs out with .., and a sibling whose name only starts with the root's name.
    const std::string escapes[] = {
        (outside.Path() / "package").string(),
        (inside.Path() / "link").string(),
        (inside.Path() / ".." / ".." / outside.Path().filename() / "package").string(),
        PackageRoot().string() + "-sibling",
    };
    for (const std::string& dir : escapes) {
        const TFetched refused = FetchPost(Roots().Update, "/_control/update", R"({"packageDir":")" + dir + "\"}",
                                           "application/json");
        EXPECT_EQ(refused.Status, 403) << dir << " " << refused.Body;
        EXPECT_TRUE(nlohmann::json::parse(refused.Body).contains("error"));
    }
    // None of the refused posts installed a package.
    EXPECT_EQ(FetchGet(Roots().Update, "/Update/Client.nup").Status, 404);
}

TEST(DemoUpdateWithoutPackageRoot, ControlOnlySwitchesWhatIsServed)
{
    const TScratch scratch;
    MakePackageFolder(scratch);
    TDemoOptions options;
    options.PackageDir = (scratch.Path() / "package").string();   // the command line may name any folder
    TDemoServices services(options);
    const std::string root = services.Roots().Update;
    const TFetched refused = FetchPost(root, "/_control/update",
                                       R"({"packageDir":")" + (scratch.Path() / "package").string() + "\"}",
                                       "application/json");
    // Without a package root every folder is refused, even the one named in the options.
    EXPECT_EQ(refused.Status, 403) << refused.Body;
    // The package built from the options is still served.
    EXPECT_EQ(FetchGet(root, "/Update/Client.nup").Status, 200);
    EXPECT_EQ(FetchPost(root, "/_control/update", R"({"version":"1.0.0.9","package":null})", "application/json").Status,
              200);
    EXPECT_EQ(FetchGet(root, "/Update/Client.nu").Body, "1.0.0.9");
    EXPECT_EQ(FetchGet(root, "/Update/Client.nup").Status, 404);
    options.PackageRoot = (scratch.Path() / "no-such-folder").string();
    // A package root that does not exist makes construction throw.
    EXPECT_THROW(TDemoServices{options}, Exception);
}

TEST(DemoUpdatePackage, TrailerHoldsTextLengthAndMarker)
{
    const std::string package = AppendVersionTrailer("ARCHIVE", "1.2.3.4");
    EXPECT_EQ(package, std::string("ARCHIVE1.2.3.4\x07\x00\x00\x00", 18) + "kernel32.dll GetModuleHandleA");
    EXPECT_EQ(AppendVersionTrailer("", ""), std::string(4, '\0') + "kernel32.dll GetModuleHandleA");
}

TEST(DemoUpdatePackage, RefusesWhatCannotMakeAPackage)
{
    const TScratch scratch;
    std::filesystem::create_directories(scratch.Path() / "empty");
    scratch.Write("full/a.txt", "a");
    // A missing folder, an empty folder and an empty password each throw, while a one-letter
    // password is enough.
    EXPECT_THROW(BuildUpdatePackage((scratch.Path() / "missing").string(), "1", DemoDefaultPackagePassword), Exception);
    EXPECT_THROW(BuildUpdatePackage((scratch.Path() / "empty").string(), "1", DemoDefaultPackagePassword), Exception);
    EXPECT_THROW(BuildUpdatePackage((scratch.Path() / "full").string(), "1", ""), Exception);
    EXPECT_NO_THROW(BuildUpdatePackage((scratch.Path() / "full").string(), "1", "x"));
}
