// The remembered login in config.xml: what is written, what is read back, and the
// file's permissions.
#include "login/LoginConfig.h"

#include "platform/Files.h"
#include "platform/IniFile.h"

#include "../common/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// The fixture gives each test a fresh scratch folder with config.xml inside it, plus helpers that
// write, read and inspect that file directly.
class LoginConfigTest : public ::testing::Test {
protected:
    // The locale is process-wide and one test switches it to C.UTF-8, so every test ends by
    // putting it back to C.
    void TearDown() override { std::setlocale(LC_ALL, "C"); }
    // The bytes are written in binary mode so "\r\n" stays as written. The mode is then set with
    // chmod, so the starting permissions do not depend on the umask.
    void WriteRaw(const std::string& bytes, mode_t mode = 0644) const {
        std::ofstream(File, std::ios::binary) << bytes;
        chmod(File.c_str(), mode);
    }
    std::string ReadRaw() const { return ReadWholeFile(File); }
    mode_t Mode() const {
        struct stat info {};
        EXPECT_EQ(stat(File.c_str(), &info), 0);
        return info.st_mode & 07777;
    }
    // This reports whether the scratch folder's file system accepts a user extended attribute. The
    // hidden-attribute check is skipped where setting one fails.
    bool FolderKeepsAttributes() const {
        const std::string probe = Folder + "probe";
        std::ofstream(probe) << "x";
        const bool kept = setxattr(probe.c_str(), "user.tallowfen.probe", "1", 1, 0) == 0;
        std::filesystem::remove(probe);
        return kept;
    }

    // Scratch is declared before Folder and File because members are initialised in declaration
    // order and both are built from its path. Names are appended to Path() directly.
    const TTempFolder Scratch;
    const std::string Folder = Scratch.Path();
    const std::string File = Folder + "config.xml";
};

}  // namespace

TEST_F(LoginConfigTest, ANewFileGetsTheSectionAndTheThreeKeysInOrder) {
    WriteLoginConfig(File, {u" demo ", u"\tpass word ", true});
    // Base64 of " demo " and of "\tpass word ": blanks and tabs are kept.
    EXPECT_EQ(ReadRaw(), "[LC]\r\n1=IGRlbW8g\r\n2=CXBhc3Mgd29yZCA=\r\n3=1\r\n");
    // Reading back returns the values untrimmed, so the file holds exactly what was passed in.
    const TLoginConfig read = ReadLoginConfig(File);
    EXPECT_EQ(read.LoginName, u" demo ");
    EXPECT_EQ(read.LoginPassword, u"\tpass word ");
    EXPECT_TRUE(read.SavePassword);
    if (FolderKeepsAttributes()) EXPECT_EQ(GetFileAttributesAt(File), static_cast<std::uint32_t>(FILE_ATTRIBUTE_HIDDEN));
}

TEST_F(LoginConfigTest, KeysAreRewrittenInPlaceAndTheRestOfTheFileStays) {
    // The starting file has a comment line, another section, the keys out of order and an unknown
    // key in the section.
    WriteRaw("; kept\r\n[Other]\r\nx=1\r\n[LC]\r\n3=1\r\n1=b2xk\r\nextra=yes\r\n");
    WriteLoginConfig(File, {u"abc", u"", false});
    // Keys 3 and 1 are replaced where they stood and the unknown key stays. The missing key 2 is
    // appended at the end of the section, and an empty password is written as an empty value
    // rather than left out.
    EXPECT_EQ(ReadRaw(), "; kept\r\n[Other]\r\nx=1\r\n[LC]\r\n3=0\r\n1=YWJj\r\nextra=yes\r\n2=\r\n");
}

TEST_F(LoginConfigTest, TheRememberKeyDecidesWhetherTheBoxesAreFilled) {
    const struct {
        const char* what;
        std::string file;   // empty: no file at all
        bool checked;
    } cases[] = {
        {"1", "[LC]\r\n1=ZGVtbw==\r\n2=ZGVtbzEyMw==\r\n3=1\r\n", true},
        {"0x1", "[LC]\r\n1=ZGVtbw==\r\n2=ZGVtbzEyMw==\r\n3=0x1\r\n", true},
        {"2", "[LC]\r\n1=ZGVtbw==\r\n2=ZGVtbzEyMw==\r\n3=2\r\n", true},
        {"0", "[LC]\r\n1=ZGVtbw==\r\n2=ZGVtbzEyMw==\r\n3=0\r\n", false},
        {"abc", "[LC]\r\n1=ZGVtbw==\r\n2=ZGVtbzEyMw==\r\n3=abc\r\n", false},
        {"missing key", "[LC]\r\n1=ZGVtbw==\r\n2=ZGVtbzEyMw==\r\n", false},
        {"other section", "[XX]\r\n1=ZGVtbw==\r\n2=ZGVtbzEyMw==\r\n3=1\r\n", false},
        {"no file", "", false},
    };
    // Key 3 decides everything. When it does not count as set, the name and password come back
    // empty even though keys 1 and 2 are present. "1", "0x1" and "2" count as checked; "0",
    // non-numeric text, a missing key, another section and no file do not.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(File);
        if (!c.file.empty()) WriteRaw(c.file);
        const TLoginConfig read = ReadLoginConfig(File);
        EXPECT_EQ(read.SavePassword, c.checked);
        EXPECT_EQ(read.LoginName, c.checked ? u"demo" : u"");
        EXPECT_EQ(read.LoginPassword, c.checked ? u"demo123" : u"");
    }
}

TEST_F(LoginConfigTest, ValuesThatAreNoBase64AreDecodedWithoutComplaint) {
    // Key 1 is too short for a whole group, and key 2 has characters outside the Base64 alphabet
    // in its middle. Reading still succeeds, and the remember flag is kept.
    WriteRaw("[LC]\r\n1=ab\r\n2=ZGVt!!!!bw\r\n3=1\r\n");
    const TLoginConfig read = ReadLoginConfig(File);
    EXPECT_TRUE(read.SavePassword);
    EXPECT_EQ(read.LoginName, u"");              // shorter than one group
    EXPECT_EQ(read.LoginPassword.substr(0, 3), u"dem");   // the complete groups, the rest ignored
    EXPECT_EQ(read.LoginPassword.size(), 6u);
}

TEST_F(LoginConfigTest, NamesOutsideAsciiTravelAsBytesOfTheAnsiCodePage) {
    // The conversion between the stored bytes and the name follows the process locale, so a UTF-8
    // locale is set here; TearDown restores C.
    ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
    WriteLoginConfig(File, {u"测试用户", u"tallowfen2013", true});
    EXPECT_NE(ReadRaw().find("1=5rWL6K+V55So5oi3\r\n"), std::string::npos);   // Base64 of the UTF-8 bytes
    EXPECT_EQ(ReadLoginConfig(File).LoginName, u"测试用户");
}

TEST_F(LoginConfigTest, TheFileIsOwnerOnlyAfterEverySave) {
    const struct {
        const char* what;
        bool exists;
        mode_t before;
    } cases[] = {
        {"new file", false, 0},
        {"open to everyone", true, 0666},
        {"readable by others", true, 0644},
        {"readable by the group", true, 0640},
        {"already owner-only", true, 0600},
    };
    // With the mask at 0 a new file would be created wide open unless the writer narrows it
    // itself. Each case saves twice, checking 0600 both after the file is created or rewritten and
    // after an existing owner-only file is replaced.
    const mode_t oldMask = umask(0);   // a new file must not depend on the umask
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(File);
        if (c.exists) WriteRaw("[LC]\r\n3=1\r\n", c.before);
        WriteLoginConfig(File, {u"demo", u"demo123", true});
        EXPECT_EQ(Mode(), 0600u);
        WriteLoginConfig(File, {u"demo", u"demo124", true});
        EXPECT_EQ(Mode(), 0600u);
        EXPECT_EQ(ReadLoginConfig(File).LoginPassword, u"demo124");
    }
    umask(oldMask);
    // No temporary file is left behind.
    std::size_t entries = 0;
    // This counts the folder's entries. This test never creates the probe file, so a count of 1
    // means config.xml alone.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(Folder)) ++entries;
    EXPECT_EQ(entries, 1u);
}

// Each failing path must raise EIniFileException, and its message must name that exact path.
TEST_F(LoginConfigTest, AFileThatCannotBeWrittenRaisesWithItsPath) {
    const struct {
        const char* what;
        std::string path;
        bool readOnlyFile;
    } cases[] = {
        {"read-only file", File, true},
        {"missing folder", Folder + "missing/config.xml", false},
        {"a folder in its place", Folder + "sub", false},
    };
    // A directory stands where the file should be. Its mode is set to 0755 so the end of the test
    // can show that it was not narrowed.
    std::filesystem::create_directory(Folder + "sub");
    chmod((Folder + "sub").c_str(), 0755);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.readOnlyFile) WriteRaw("[LC]\r\n3=1\r\n", 0444);
        try {
            WriteLoginConfig(c.path, {u"demo", u"demo123", true});
            ADD_FAILURE() << "no error";
        } catch (const EIniFileException& e) {
            EXPECT_STREQ(e.what(), ("Unable to write to " + c.path).c_str());
        }
    }
    // The read-only file's content is unchanged, yet its mode went from 0444 to 0400. So the
    // narrowing to owner-only happens even when the write fails, and the hidden attribute is not
    // set on such a file.
    EXPECT_EQ(ReadRaw(), "[LC]\r\n3=1\r\n");
    EXPECT_EQ(Mode(), 0400u);                         // narrowed all the same, still read-only
    EXPECT_EQ(GetFileAttributesAt(File) & FILE_ATTRIBUTE_HIDDEN, 0u);
    struct stat info {};
    ASSERT_EQ(stat((Folder + "sub").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0755u);           // a folder is left as it was
}

TEST(LoginConfigFile, LivesBesideTheExecutable) {
    // The executable's folder is joined to the file name without a separator, so GetExeDir must
    // end with one.
    EXPECT_EQ(LoginConfigFileName(), GetExeDir() + "config.xml");
}
