/*
 * Tests TIniFile, which reads and writes named keys in bracketed sections of a text file, in the
 * INI format whatever the file's name. Each test works in a fresh temporary folder from
 * TempFolderTest. The table-driven test sets a file's bytes, makes one WriteString call and
 * compares the whole file. This fixes which bytes a write may touch: comments, LF line ends, odd
 * bytes and other sections are kept, and only new lines get CRLF. Other tests cover reads with
 * defaults, the size limit and integer parsing, refused or failing writes that raise
 * EIniFileException and leave the file unchanged, and the file's mode, hidden mark and symbolic
 * link surviving a rewrite.
 */
#include "platform/IniFile.h"

#include "TempFolder.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

class IniFileTest : public TempFolderTest {
protected:
    // Folder is joined with a plain '+', so it already ends with a separator.
    std::string Path() const { return Folder + "config.xml"; }
};

// One row of the table: the file's bytes before the write (empty means no file at all), the single
// write made, and the exact bytes expected after it.
struct TWriteCase {
    const char* Name;
    std::string Before;
    const char* Section;
    const char* Key;
    const char* Value;
    std::string After;
};

TEST_F(IniFileTest, WriteChangesOnlyWhatItMust)
{
    // Worked example, "new key after the section's last line": in "[LC]\r\n1=a\r\n\r\n[Other]..."
    // key 3 goes right after 1=a, not after the blank line. When the last line has no line end, as
    // in "[LC]\n1=a", a CRLF is added to it before the new line, while the earlier LF stays.
    const TWriteCase cases[] = {
        {"new file", "", "LC", "1", "dXNlcg==", "[LC]\r\n1=dXNlcg==\r\n"},
        {"key rewritten in place", "[LC]\r\n1=old\r\n2=keep\r\n", "LC", "1", "new", "[LC]\r\n1=new\r\n2=keep\r\n"},
        {"names match without case and blanks", "[ lc ]\r\n  Key = old  \r\n", "LC", "KEY", "v", "[ lc ]\r\nKEY=v\r\n"},
        {"LF-only lines stay as they are", "; note\n[LC]\n1=a\n2=b\n", "lc", "2", "c", "; note\n[LC]\n1=a\n2=c\n"},
        {"new key after the section's last line, before blank lines",
         "[LC]\r\n1=a\r\n\r\n[Other]\r\nx=y\r\n", "LC", "3", "1", "[LC]\r\n1=a\r\n3=1\r\n\r\n[Other]\r\nx=y\r\n"},
        {"new key in an empty section", "[LC]\r\n[Other]\r\n", "LC", "1", "a", "[LC]\r\n1=a\r\n[Other]\r\n"},
        {"new key when the last line has no line end", "[LC]\n1=a", "LC", "2", "b", "[LC]\n1=a\r\n2=b\r\n"},
        {"new section at the end", "[Other]\nx=y\n", "LC", "1", "a", "[Other]\nx=y\n[LC]\r\n1=a\r\n"},
        {"new section after a last line without line end", "x", "LC", "1", "a", "x\r\n[LC]\r\n1=a\r\n"},
        {"a key of another section is not touched", "[A]\r\n1=a\r\n[LC]\r\n", "LC", "1", "b", "[A]\r\n1=a\r\n[LC]\r\n1=b\r\n"},
        {"only the first of two equal keys", "[LC]\r\n1=a\r\n1=b\r\n", "LC", "1", "c", "[LC]\r\n1=c\r\n1=b\r\n"},
        {"odd bytes elsewhere are kept", "\xEF\xBB\xBF[X]\r\n\x01\xFF=\xFE\r\r\n[LC]\r\n", "LC", "1", "a",
         "\xEF\xBB\xBF[X]\r\n\x01\xFF=\xFE\r\r\n[LC]\r\n1=a\r\n"},
    };
    for (const TWriteCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Removes the previous case's file, so each case starts from its own Before alone, and an
        // empty Before really means a missing file.
        unlink(Path().c_str());
        if (!c.Before.empty())
            WriteFile(Path(), c.Before);
        // A new TIniFile per case, so no case can see state left by another.
        TIniFile(Path()).WriteString(c.Section, c.Key, c.Value);
        EXPECT_EQ(ReadFile(Path()), c.After);
    }
}

TEST_F(IniFileTest, LoginKeysWrittenInOrderIntoANewFile)
{
    TIniFile ini(Path());
    ini.WriteString("LC", "1", "dXNlcg==");
    ini.WriteString("LC", "2", "cGFzcw==");
    // WriteInteger writes plain decimal text, here "1".
    ini.WriteInteger("LC", "3", 1);
    EXPECT_EQ(ReadFile(Path()), "[LC]\r\n1=dXNlcg==\r\n2=cGFzcw==\r\n3=1\r\n");
    // Rewriting key 1 changes only its own line; keys 2 and 3 keep their places and values.
    ini.WriteString("LC", "1", "bmV3");
    EXPECT_EQ(ReadFile(Path()), "[LC]\r\n1=bmV3\r\n2=cGFzcw==\r\n3=1\r\n");
    EXPECT_EQ(ini.ReadString("LC", "2", ""), "cGFzcw==");
}

TEST_F(IniFileTest, ReadsStringsWithDefaultsAndSizeLimit)
{
    // The file mixes an LF and CRLF line ends, blanks around a key and a value, a trailing tab, an
    // empty value and a 3000-character value.
    WriteFile(Path(), "[LC]\n 1 =  spaced value \t\r\nempty=\r\nlong=" + std::string(3000, 'x') + "\r\n[Next]\r\n2=other\r\n");
    const TIniFile ini(Path());
    // Section and key match without regard to case or surrounding blanks, and the value comes back
    // with its blanks and tab trimmed.
    EXPECT_EQ(ini.ReadString("lc", "1", "d"), "spaced value");
    // A key that is present with an empty value gives "", not the default.
    EXPECT_EQ(ini.ReadString("LC", "empty", "d"), "");
    EXPECT_EQ(ini.ReadString("LC", "2", "d"), "d");   // belongs to another section
    EXPECT_EQ(ini.ReadString("Missing", "1", "d"), "d");
    // With no size given the value is cut to 2047 characters; with a size of 10 it is cut to 10.
    EXPECT_EQ(ini.ReadString("LC", "long", "").size(), 2047u);
    EXPECT_EQ(ini.ReadString("LC", "long", "", 10), std::string(10, 'x'));
    EXPECT_EQ(TIniFile(Folder + "absent.ini").ReadString("LC", "1", "d"), "d");
}

TEST_F(IniFileTest, ReadsIntegers)
{
    // A "0x" or "0X" prefix reads as hex, and leading digits are taken with the rest ignored. Text
    // with no number, and a bare "0x", read as 0 and not as the default. "4294967295" does not fit
    // and comes back as -1 in 32 bits.
    const struct {
        const char* Text;
        std::int32_t Expected;
    } cases[] = {
        {"1", 1}, {"0", 0}, {"2", 2}, {"0x1", 1}, {"0X1f", 31}, {"-12", -12}, {"42abc", 42},
        {"abc", 0}, {"", 0}, {"0x", 0}, {"4294967295", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        WriteFile(Path(), std::string("[LC]\r\n3=") + c.Text + "\r\n");
        EXPECT_EQ(TIniFile(Path()).ReadInteger("LC", "3", 99), c.Expected);
    }
    // Only a missing key or a missing file gives the default.
    EXPECT_EQ(TIniFile(Path()).ReadInteger("LC", "missing", 99), 99);
    EXPECT_EQ(TIniFile(Folder + "absent.ini").ReadInteger("LC", "3", 7), 7);
}

TEST_F(IniFileTest, UnwritableFileRaisesWithItsName)
{
    // The folder does not exist, so the file cannot be created; the message names the path as
    // given.
    const std::string inMissingFolder = Folder + "missing/config.xml";
    try {
        TIniFile(inMissingFolder).WriteString("LC", "1", "a");
        FAIL() << "no exception";
    } catch (const EIniFileException& e) {
        EXPECT_EQ(e.Message(), "Unable to write to " + inMissingFolder);
    }

    WriteFile(Path(), "[LC]\r\n1=a\r\n");
    // A read-only file: the write throws, and the old content must still be there.
    chmod(Path().c_str(), 0444);
    EXPECT_THROW(TIniFile(Path()).WriteString("LC", "1", "b"), EIniFileException);
    EXPECT_EQ(ReadFile(Path()), "[LC]\r\n1=a\r\n");

    if (geteuid() != 0) {   // the superuser writes into read-only folders anyway
        const std::string readOnlyFolder = Folder + "ro/";
        ASSERT_TRUE(ForceDirectories(readOnlyFolder));
        chmod(readOnlyFolder.c_str(), 0555);
        EXPECT_THROW(TIniFile(readOnlyFolder + "config.xml").WriteString("LC", "1", "a"), EIniFileException);
        // Gives back write permission; without it the folder's entries could not be removed.
        chmod(readOnlyFolder.c_str(), 0755);
    }
}

TEST_F(IniFileTest, RefusesTextThatWouldForgeOtherLines)
{
    WriteFile(Path(), "[LC]\r\n1=a\r\n");
    TIniFile ini(Path());
    // Each of these would add or split lines: a value with CRLF would start a new section, a key
    // with '=' splits into another key and value, a ']' ends the section name early, and an empty
    // key has no name. All four throw, and the file is unchanged.
    EXPECT_THROW(ini.WriteString("LC", "1", "x\r\n[Evil]\r\n2=y"), EIniFileException);
    EXPECT_THROW(ini.WriteString("LC", "k=v", "x"), EIniFileException);
    EXPECT_THROW(ini.WriteString("L]C", "1", "x"), EIniFileException);
    EXPECT_THROW(ini.WriteString("LC", "", "x"), EIniFileException);
    EXPECT_EQ(ReadFile(Path()), "[LC]\r\n1=a\r\n");
}

TEST_F(IniFileTest, WriteKeepsPermissionsHiddenMarkAndLeavesNoTemporaryFile)
{
    WriteFile(Path(), "[LC]\r\n1=a\r\n");
    chmod(Path().c_str(), 0640);
    SetFileAttributesAt(Path(), FILE_ATTRIBUTE_HIDDEN);
    // The hidden mark is checked later only if this file system kept it when set here.
    const bool hiddenStored = (GetFileAttributesAt(Path()) & FILE_ATTRIBUTE_HIDDEN) != 0;
    TIniFile(Path()).WriteString("LC", "1", "b");
    struct stat info {};
    ASSERT_EQ(stat(Path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    if (hiddenStored) {
        EXPECT_NE(GetFileAttributesAt(Path()) & FILE_ATTRIBUTE_HIDDEN, 0u);
    }
    // Counts everything in the folder: only config.xml may remain, so the write leaves no
    // temporary file behind.
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(Folder))
        ++entries;
    EXPECT_EQ(entries, 1);
}

TEST_F(IniFileTest, WritesThroughASymbolicLink)
{
    WriteFile(Folder + "real.ini", "[LC]\r\n1=a\r\n");
    // The relative target resolves against the link's own folder.
    ASSERT_EQ(symlink("real.ini", Path().c_str()), 0);
    TIniFile(Path()).WriteString("LC", "1", "b");
    EXPECT_EQ(ReadFile(Folder + "real.ini"), "[LC]\r\n1=b\r\n");
    struct stat info {};
    // lstat looks at the link itself: the write went into real.ini, and the link is still a link,
    // not replaced by a regular file.
    ASSERT_EQ(lstat(Path().c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
}

} // namespace
