/*
 * Checks the built-in settings values, the compiled-in endpoint roots and their replacement from
 * environment variables, and where the 7z.so library is looked for. The fixture's TearDown unsets
 * the variables and restores the default roots, so every test starts from the compiled-in
 * addresses.
 */
#include "settings/UnitGlobalVars.h"
#include "platform/Files.h"

#include "../common/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {
// Puts the compiled-in roots back after each test that changes them.
class SettingsTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (const char* name : {"TALLOWFEN_SITE_URL", "TALLOWFEN_ACCOUNT_URL",
                                 "TALLOWFEN_UPDATE_URL", "TALLOWFEN_FORUM_URL"})
            unsetenv(name);
        SetEndpointRoots(DefaultEndpointRoots());
    }
};
}  // namespace

TEST_F(SettingsTest, InitialValues) {
    EXPECT_EQ(DetailIntervalSeconds, 15);
    EXPECT_EQ(DefaultFontSize, 8);
    EXPECT_EQ(DefaultFontCharset, 1);
    EXPECT_EQ(DefaultFontName, u"微软雅黑");
    EXPECT_EQ(ClientExeName, u"tallowfen");
    EXPECT_EQ(UpdaterExeName, u"nau");
    EXPECT_EQ(ResultsPerPage, 10);
    EXPECT_EQ(CurrentPage.load(), 1);
}

TEST_F(SettingsTest, CompiledInAddressesStayUnderTheReservedDomain) {
    for (const std::u16string* url : {&SiteRootUrl, &LoginUrl, &StatisticsUrl, &UpdateConfigUrl,
                                      &UpdatePackageUrl, &RegisterUrl, &ForumLoginUrl}) {
        const std::size_t hostEnd = url->find(u'/', 7);
        const std::u16string host = url->substr(7, hostEnd - 7);
        // rfind from position 0 can only match at the start, which makes this a prefix check.
        EXPECT_EQ(url->rfind(u"http://", 0), 0u);
        EXPECT_TRUE(host.ends_with(u".example"));
    }
    EXPECT_TRUE(StatisticsUrl.ends_with(u"/Tongji"));
    EXPECT_TRUE(ForumLoginUrl.ends_with(u"/member.php?mod=logging&action=login"));
}

TEST_F(SettingsTest, EnvironmentReplacesTheRootsItNames) {
    setenv("TALLOWFEN_SITE_URL", "http://127.0.0.1:8001/", 1);
    setenv("TALLOWFEN_ACCOUNT_URL", "http://127.0.0.1:8002", 1);
    setenv("TALLOWFEN_FORUM_URL", "", 1);   // empty: the compiled-in root stays
    LoadEndpointRootsFromEnvironment();
    // The site root's trailing slash is dropped.
    EXPECT_EQ(SiteRootUrl, u"http://127.0.0.1:8001");
    // The account root gains /Login and /Tongji.
    EXPECT_EQ(LoginUrl, u"http://127.0.0.1:8002/Login");
    EXPECT_EQ(StatisticsUrl, u"http://127.0.0.1:8002/Tongji");
    // With the update variable unset, both update addresses keep their compiled-in values.
    EXPECT_EQ(UpdateConfigUrl, u"http://update.tallowfen.example/Update/Client.nu");
    EXPECT_EQ(UpdatePackageUrl, u"http://update.tallowfen.example/Update/Client.nup");
    // The empty forum variable leaves the register address as compiled in.
    EXPECT_EQ(RegisterUrl, u"http://bbs.tallowfen.example/member.php?mod=nodrikregister");
}

// The 7-Zip library: beside the program when one is there, else the system's.
TEST_F(SettingsTest, SevenZipLibraryBesideTheProgramElseTheSystems) {
    EXPECT_EQ(SevenZipDllPath, GetExeDir() + "7z.so");   // before any window settles it
    TTempFolder folder;
    // A folder without the library falls back to the system path.
    EXPECT_EQ(SevenZipLibraryPath(folder.Path()), "/usr/lib/p7zip/7z.so");
    const std::string beside = folder.Write("7z.so", "library");
    // Once the folder holds 7z.so, that file's path is returned.
    EXPECT_EQ(SevenZipLibraryPath(folder.Path()), beside);
}
