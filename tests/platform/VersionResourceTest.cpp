/*
 * Tests reading a build version from an executable's note and finding embedded resources by name.
 * FromBytes feeds the version reader from an in-memory byte vector through a read callback that
 * refuses any range past the end. This lets tests damage a copy of the test executable and check
 * that the reader only answers with no version. TempFolderTest files cover inputs that are not
 * executables at all.
 */
#include "platform/Files.h"
#include "platform/Resources.h"
#include "platform/VersionInfo.h"

#include "TempFolder.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

std::optional<TFileVersion> FromBytes(const std::vector<std::uint8_t>& bytes)
{
    return ReadFileVersionFrom([&](std::uint64_t offset, void* buffer, std::size_t size) {
        // The offset is checked first so that bytes.size() - offset cannot wrap around. With 100
        // bytes, offset 90 and size 20, only 10 bytes remain, so the read is refused.
        if (offset > bytes.size() || bytes.size() - offset < size)
            return false;
        std::memcpy(buffer, bytes.data() + offset, size);
        return true;
    });
}

std::vector<std::uint8_t> FileBytes(const std::string& path)
{
    const std::string text = TempFolderTest::ReadFileForTest(path);
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

TEST(VersionInfoTest, TestExecutableCarriesTheBuildVersion)
{
    const std::optional<TFileVersion> version = ReadFileVersion(GetExePath());
    ASSERT_TRUE(version.has_value());
    // The macro supplies the version words in TFileVersion's brace-initialiser form.
    const TFileVersion expected{TALLOWFEN_TEST_VERSION};
    EXPECT_EQ(*version, expected);
}

TEST_F(TempFolderTest, FilesWithoutTheNoteHaveNoVersion)
{
    EXPECT_FALSE(ReadFileVersion(Folder + "missing").has_value());
    WriteFile(Folder + "text", "not an executable");
    EXPECT_FALSE(ReadFileVersion(Folder + "text").has_value());
    WriteFile(Folder + "empty", "");
    EXPECT_FALSE(ReadFileVersion(Folder + "empty").has_value());
    EXPECT_FALSE(ReadFileVersion("/bin/sh").has_value());   // an ELF file of somebody else
    // A folder path, ending in a slash, must give no version either.
    EXPECT_FALSE(ReadFileVersion(Folder).has_value());
}

TEST(VersionInfoTest, DamagedCopiesOfTheExecutableGiveNoVersionAndDoNotCrash)
{
    const std::vector<std::uint8_t> good = FileBytes(GetExePath());
    ASSERT_TRUE(FromBytes(good).has_value());

    std::vector<std::uint8_t> truncated(good.begin(), good.begin() + good.size() / 2);
    EXPECT_FALSE(FromBytes(truncated).has_value());   // the section table sits at the end

    // The note itself: the magic followed by this build's version words.
    const TFileVersion words{TALLOWFEN_TEST_VERSION};
    // Layout of the note: the eight magic bytes, then each 16-bit version word low byte first, so
    // a word 0x0102 adds 02 then 01.
    std::vector<std::uint8_t> note = {'T', 'F', 'V', 'E', 'R', 'S', 'N', '1'};
    for (std::uint16_t word : words) {
        note.push_back(static_cast<std::uint8_t>(word & 0xFF));
        note.push_back(static_cast<std::uint8_t>(word >> 8));
    }
    std::vector<std::uint8_t> wrongMagic = good;
    const auto at = std::search(wrongMagic.begin(), wrongMagic.end(), note.begin(), note.end());
    ASSERT_NE(at, wrongMagic.end());
    *at = 'X';
    EXPECT_FALSE(FromBytes(wrongMagic).has_value());

    // Header fields that locate the section table: offset, entry size, name table index
    // set to all ones, and a section count of 0 (extended numbering, here also 0).
    const struct {
        std::size_t Offset, Width;
        std::uint8_t Fill;
    } damages[] = {{40, 8, 0xFF}, {58, 2, 0xFF}, {62, 2, 0xFF}, {60, 2, 0x00}};
    for (const auto& d : damages) {
        SCOPED_TRACE(d.Offset);
        std::vector<std::uint8_t> damaged = good;
        // Each damage starts from a fresh copy, so exactly one field is wrong at a time.
        std::memset(damaged.data() + d.Offset, d.Fill, d.Width);
        EXPECT_FALSE(FromBytes(damaged).has_value());
    }
}

TEST(ResourcesTest, EmbeddedFilesAreFoundByExactName)
{
    const std::string expected = TempFolderTest::ReadFileForTest(TALLOWFEN_TEST_DATA "/sample.bin");
    ASSERT_FALSE(expected.empty());
    // The resource from the executable and the one from the library both hold the same bytes as
    // sample.bin.
    const std::span<const std::uint8_t> sample = FindResourceData("Sample");
    EXPECT_EQ(std::string(sample.begin(), sample.end()), expected);
    const std::span<const std::uint8_t> fromLibrary = FindResourceData("FromLibrary");
    EXPECT_EQ(std::string(fromLibrary.begin(), fromLibrary.end()), expected);

    // An empty span means both "not found" and "no bytes".
    EXPECT_TRUE(FindResourceData("Empty").empty());
    EXPECT_TRUE(FindResourceData("sample").empty());   // names are exact
    EXPECT_TRUE(FindResourceData("Missing").empty());

    static const std::uint8_t registered[] = {1, 2, 3};
    RegisterResource("Registered", registered, sizeof(registered));
    EXPECT_EQ(FindResourceData("Registered").size(), 3u);
    // Lookup returns a span over the registered array itself, so the array needs static storage to
    // stay valid.
    EXPECT_EQ(FindResourceData("Registered").data(), registered);
}

} // namespace
