// Step 1, and the comparison step 2 repeats, against the demo update server.
#include "UpdateWorkerFixture.h"

#include "platform/Files.h"
#include "platform/TextCodec.h"
#include "settings/UnitGlobalVars.h"
#include "update/UpdateCodes.h"

#include <sys/stat.h>

namespace {
// Run(n) from the fixture runs step n of the update worker and returns the codes it reported, in
// order.
class UpdateCheckTest : public UpdateWorkerFixture {
protected:
    // The client executable carries the build's version.
    void InstallVersionedClient() {
        // Copies the program built with version information into the client folder. Without this
        // call the client there carries no version.
        WriteFileAt(ClientDir() + "tallowfen", ReadFileAt(TALLOWFEN_VERSIONED_PROGRAM), 0755);
    }
};

// One row of the table: the name becomes the test's suffix, then come the served description text,
// whether the client carries a version, and the codes expected from step 1.
struct TDescriptionCase {
    const char* Name;
    std::string Description;
    bool Versioned;      // the client carries the build's version
    TCodes Expected;
};
class UpdateCheckDescriptionTest : public UpdateCheckTest, public ::testing::WithParamInterface<TDescriptionCase> {};
}  // namespace

TEST_P(UpdateCheckDescriptionTest, CodesFollowTheVersionRule) {
    const TDescriptionCase& c = GetParam();
    if (c.Versioned) InstallVersionedClient();
    Serve(c.Description);
    EXPECT_EQ(Run(1), c.Expected);
}

// The rows show that the comparison is on exact text. A trailing CR LF or a leading blank counts
// as different, and an older version is offered just like a newer one. Without version information
// only an empty description leaves nothing to do.
INSTANTIATE_TEST_SUITE_P(
    Descriptions, UpdateCheckDescriptionTest,
    ::testing::Values(
        TDescriptionCase{"Equal", TALLOWFEN_TEST_VERSION, true, {UpdateChecking, UpdateNothingToDo}},
        TDescriptionCase{"Newer", "9.0.0.0", true, {UpdateChecking, UpdateAvailable}},
        TDescriptionCase{"Older", "0.9.0.0", true, {UpdateChecking, UpdateAvailable}},
        TDescriptionCase{"TrailingLineBreak", TALLOWFEN_TEST_VERSION "\r\n", true, {UpdateChecking, UpdateAvailable}},
        TDescriptionCase{"LeadingBlank", " " TALLOWFEN_TEST_VERSION, true, {UpdateChecking, UpdateAvailable}},
        TDescriptionCase{"EmptyWithoutVersionInfo", "", false, {UpdateChecking, UpdateNothingToDo}},
        TDescriptionCase{"AnyWithoutVersionInfo", TALLOWFEN_TEST_VERSION, false, {UpdateChecking, UpdateAvailable}}),
    [](const ::testing::TestParamInfo<TDescriptionCase>& info) { return std::string(info.param.Name); });

TEST_F(UpdateCheckTest, ForceUpdateTakesTheRunningVersionAsEmpty) {
    InstallVersionedClient();
    Serve(std::string(TALLOWFEN_TEST_VERSION));
    // Forcing compares against an empty running version. The client's own version is then offered,
    // and an empty description gives nothing to do.
    EXPECT_EQ(Run(1, [](TClientUpdateThread& w) { w.SetForceUpdate(true); }), (TCodes{UpdateChecking, UpdateAvailable}));
    Serve(std::string());
    EXPECT_EQ(Run(1, [](TClientUpdateThread& w) { w.SetForceUpdate(true); }), (TCodes{UpdateChecking, UpdateNothingToDo}));
}

TEST_F(UpdateCheckTest, MissingDescriptionOrServerEndsInOneFailure) {
    Serve(std::nullopt);   // 404
    EXPECT_EQ(Run(1), (TCodes{UpdateChecking, UpdateFailed}));

    // A port that nothing listens on any more.
    const std::u16string update = UpdateConfigUrl;
    {
        TDemoServices stopped{TDemoOptions()};
        UpdateConfigUrl = Utf8ToUtf16(stopped.Roots().Update) + u"/Update/Client.nu";
    }
    EXPECT_EQ(Run(1), (TCodes{UpdateChecking, UpdateFailed}));
    UpdateConfigUrl = update;
}

TEST_F(UpdateCheckTest, WorkingFoldersAreHiddenYetWritable) {
    InstallVersionedClient();
    Serve(std::string(TALLOWFEN_TEST_VERSION));
    EXPECT_EQ(Run(1), (TCodes{UpdateChecking, UpdateNothingToDo}));
    EXPECT_TRUE(DirectoryExists(StagingDir()));
    const std::uint32_t attributes = GetFileAttributesAt(WorkDir());
    // Both the hidden and the system attribute must be set on the working folder.
    EXPECT_EQ(attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM),
              static_cast<std::uint32_t>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    // The owner can still write to the folder despite those attributes.
    EXPECT_NE(PermissionsOf(WorkDir()) & S_IWUSR, 0);
}

TEST_F(UpdateCheckTest, StepTwoStopsWhenTheVersionsAreEqualAgain) {
    InstallVersionedClient();
    // Step 2 repeats the version comparison before downloading. With equal versions it reports
    // only NothingToDo, and the package is never requested or written.
    Serve(std::string(TALLOWFEN_TEST_VERSION), std::string("never fetched"));
    EXPECT_EQ(Run(2), (TCodes{UpdateNothingToDo}));
    EXPECT_FALSE(FileExists(PackageFile()));
}
