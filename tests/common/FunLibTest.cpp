/*
 * Tests FunLib helpers: line-wrapped and end-swapped Base64 of UTF-16 text, a length-prefixed
 * trailer read from a file's end, Windows naming from an OS version record, copying resources into
 * streams, choice of temporary folder, and marker-based text extraction. Several helpers also have
 * an ...Of or ...From form that takes its input directly. Table cases use that form so they do not
 * depend on the host; the plain form is then checked on the host.
 */
#include "common/Base64.h"
#include "common/FunLib.h"
#include "TempFolder.h"

#include "platform/Files.h"
#include "platform/OsVersion.h"
#include "platform/Resources.h"
#include "platform/TextCodec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace std::string_literals;

namespace {
std::string Ascii(const std::u16string& text) { return Utf16ToUtf8(text); }

std::u16string Letters(std::size_t n) { return std::u16string(n, u'a'); }
}  // namespace

// Lines are 76 characters followed by CR LF, and a break follows every full line, even the last.
// 57 bytes give 19 groups, which is 76 characters plus CR LF, 78 in all. 58 bytes give 76 + 2 + 4
// = 82. 111 bytes give 148 characters, which is 76 + 2 + 72 = 150, with no break at the end.
TEST(Base64EncodeText, LineBreakAfterEveryFullLine) {
    const struct {
        std::size_t bytes;
        std::size_t characters;   // CR LF included
        bool endsWithLineBreak;
    } cases[] = {
        {0, 0, false},   {1, 4, false},    {54, 72, false},  {55, 78, true},   {56, 78, true},
        {57, 78, true},  {58, 82, false},  {111, 150, false}, {113, 156, true}, {114, 156, true},
        {115, 160, false},
    };
    for (const auto& c : cases) {
        const std::string text = Ascii(Base64EncodeText(Letters(c.bytes)));
        EXPECT_EQ(text.size(), c.characters) << c.bytes;
        EXPECT_EQ(text.ends_with("\r\n"), c.endsWithLineBreak) << c.bytes;
        std::string plain;
        // Steps through the text 78 characters at a time. Each full step must end in CR LF, and
        // dropping those two characters must leave exactly the unwrapped encoding.
        for (std::size_t i = 0; i < text.size(); i += 78) {
            const std::string line = text.substr(i, 78);
            if (line.size() == 78) {
                EXPECT_EQ(line.substr(76), "\r\n") << c.bytes;
            }
            plain += line.substr(0, 76);
        }
        EXPECT_EQ(plain, Base64Encode(std::string(c.bytes, 'a'))) << c.bytes;
    }
}

TEST(Base64EncodeText, LastGroupOfALongerTextStandsOnTheNextLine) {
    const std::string text = Ascii(Base64EncodeText(Letters(58)));
    EXPECT_EQ(text.substr(76, 2), "\r\n");
    EXPECT_EQ(text.substr(78), "YQ==");
    EXPECT_EQ(Ascii(Base64EncodeText(u"abc")), "YWJj");
}

// The text is encoded as Base64EncodeText does, and then the two ends trade places. "abc" encodes
// to "YWJj" and becomes "JjYW"; the 8 characters of "abcd" swap their halves.
TEST(SwapEncodeText, SwapsTheEnds) {
    EXPECT_EQ(SwapEncodeText(u""), u"");
    EXPECT_EQ(SwapEncodeText(u"abc"), u"JjYW");
    EXPECT_EQ(SwapEncodeText(u"abcd"), u"ZA==YWJj");   // 8 characters: 4 and 4
}

// On a full 78-character line each end is ten characters long. The CR LF at the very end therefore
// moves to positions 8 and 9, while the 58 characters in the middle stay where they are.
TEST(SwapEncodeText, SeventyEightCharactersSwapTenAtEachEnd) {
    const std::u16string plain = Base64EncodeText(Letters(57));
    ASSERT_EQ(plain.size(), 78u);
    const std::u16string scrambled = SwapEncodeText(Letters(57));
    ASSERT_EQ(scrambled.size(), 78u);
    EXPECT_EQ(scrambled.substr(0, 8), plain.substr(68, 8));
    EXPECT_EQ(scrambled.substr(8, 2), u"\r\n");
    EXPECT_EQ(scrambled.substr(10, 58), plain.substr(10, 58));
    EXPECT_EQ(scrambled.substr(68), plain.substr(0, 10));
}

TEST(SwapDecodeText, UndoesTheSwap) {
    EXPECT_EQ(SwapDecodeText(u"JjYW"), u"YWJj");
    EXPECT_EQ(SwapDecodeText(u""), u"");
    for (std::size_t n : {1u, 2u, 3u, 7u, 14u, 57u, 58u, 200u}) {
        const std::u16string text = Letters(n) + u"xyz";
        EXPECT_EQ(SwapDecodeText(SwapEncodeText(text)), Base64EncodeText(text)) << n;
    }
    // SwapDecodeText only swaps the ends back and returns Base64 text. With 27 characters, the
    // last ten move to the front, the first ten move to the back, and the middle seven stay.
    std::u16string odd = u"0123456789abcdefghijklmnopq";   // 27 characters
    EXPECT_EQ(SwapDecodeText(odd), u"hijklmnopqabcdefg0123456789");
}

namespace {
// Builds a file tail: the payload, then its length as four bytes with the lowest byte first, then
// the marker. A negative length is written as its two's-complement bits; for example, -1 becomes
// four 0xFF bytes.
std::string Trailer(const std::string& payload, std::int32_t length,
                    std::string_view marker = FileTailMarker) {
    const auto n = static_cast<std::uint32_t>(length);
    std::string bytes = payload;
    for (int shift = 0; shift < 32; shift += 8) bytes += static_cast<char>((n >> shift) & 0xFF);
    bytes += marker;
    return bytes;
}
}  // namespace

// The marker must end the file, and it is matched regardless of case. Anything may come before the
// payload. A file without the marker at its very end gives "E" rather than an exception.
TEST(ReadFileTailText, ReadsThePayload) {
    TTempFolder folder;
    const struct {
        const char* name;
        std::string content;
        std::u16string text;
    } cases[] = {
        {"payload only", Trailer("1.0.0.7", 7), u"1.0.0.7"},
        {"content before the payload", "MZ\x90\x00 body"s + Trailer("2.5", 3), u"2.5"},
        {"marker in other case", Trailer("x", 1, "KERNEL32.DLL getmodulehandlea"), u"x"},
        {"empty payload", Trailer("", 0), u""},
        {"no marker", "just an ordinary file, long enough to hold a marker", u"E"},
        {"marker not at the very end", Trailer("x", 1) + "\n", u"E"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadFileTailText(folder.Write("file", c.content)), c.text) << c.name;
}

// Each of these raises EStreamError: a file shorter than the marker, a marker that fits but leaves
// no room for the length, a length larger than the bytes before it (4 for "abc"), a negative
// length, and a missing file.
TEST(ReadFileTailText, RaisesWhenTheTrailerCannotBeRead) {
    TTempFolder folder;
    const struct {
        const char* name;
        std::string content;
    } cases[] = {
        {"shorter than the marker", "kernel32.dll"},
        {"empty", ""},
        {"no room for the length", "abc" + std::string(FileTailMarker)},
        {"length beyond the start", Trailer("abc", 4)},
        {"negative length", Trailer("abc", -1)},
    };
    for (const auto& c : cases)
        EXPECT_THROW(ReadFileTailText(folder.Write("file", c.content)), EStreamError) << c.name;
    EXPECT_THROW(ReadFileTailText(folder.Path() + "missing"), EStreamError);
}

// The test executable's own embedded version comes back as its text of four numbers. A file with
// no version data gives an empty string.
TEST(GetFileVersionText, FourNumbersOfTheEmbeddedVersion) {
    EXPECT_EQ(Ascii(GetFileVersionText(GetExePath())), TALLOWFEN_TEST_VERSION);
    TTempFolder folder;
    EXPECT_EQ(GetFileVersionText(folder.Write("plain.txt", "no version here")), u"");
}

// The result is "Windows ", the name from the table, two blanks, then the build text ("B" here).
// Both 4.1 and 4.10 give 98, and any other 9x minor gives "9x". NT versions not in the table, such
// as 3.5, 6.2 and 10.0, leave the name empty, which gives "Windows   B".
TEST(GetWindowsVersionName, NamesEveryRowOfTheTable) {
    using K = TPlatformKind;
    const struct {
        TPlatformKind kind;
        std::uint32_t major, minor;
        const char* name;
    } cases[] = {
        {K::Win32s, 3, 10, "Windows 32  B"},
        {K::Windows9x, 4, 0, "Windows 95  B"},
        {K::Windows9x, 4, 10, "Windows 98  B"},
        {K::Windows9x, 4, 1, "Windows 98  B"},
        {K::Windows9x, 4, 90, "Windows Me  B"},
        {K::Windows9x, 4, 3, "Windows 9x  B"},
        {K::WindowsNT, 3, 51, "Windows NT 3.51  B"},
        {K::WindowsNT, 3, 5, "Windows   B"},
        {K::WindowsNT, 4, 0, "Windows NT 4.0  B"},
        {K::WindowsNT, 5, 0, "Windows 2000  B"},
        {K::WindowsNT, 5, 1, "Windows XP  B"},
        {K::WindowsNT, 5, 2, "Windows 2003  B"},
        {K::WindowsNT, 6, 0, "Windows Vista  B"},
        {K::WindowsNT, 6, 1, "Windows 7  B"},
        {K::WindowsNT, 6, 2, "Windows   B"},
        {K::WindowsNT, 10, 0, "Windows   B"},
        {K::Other, 6, 1, "Windows ??  B"},
    };
    for (const auto& c : cases) {
        TOsVersionRecord record;
        record.Kind = c.kind;
        record.Major = c.major;
        record.Minor = c.minor;
        EXPECT_EQ(Ascii(GetWindowsVersionNameOf(record, "B")), c.name) << c.major << "." << c.minor;
    }
}

TEST(GetWindowsVersionName, BuildTextFollowsTwoBlanks) {
    TOsVersionRecord record{TPlatformKind::WindowsNT, 6, 2, 9200, ""};
    EXPECT_EQ(Ascii(GetWindowsVersionNameOf(record, GetWindowsBuildTextOf(record))),
              "Windows   6.2 build 9200");
    record = {TPlatformKind::WindowsNT, 5, 1, 2600, "Service Pack 3"};
    EXPECT_EQ(Ascii(GetWindowsVersionNameOf(record, GetWindowsBuildTextOf(record))),
              "Windows XP  5.1 build 2600 Service Pack 3");
}

// The format is "major.minor build number", then a blank and the service-pack text, trimmed as a
// whole. An empty pack leaves no trailing blank, " A " ends up with two blanks before A, and the
// number prints unsigned, up to 4294967295.
TEST(GetWindowsBuildText, FormatsAndTrims) {
    const struct {
        TOsVersionRecord record;
        const char* text;
    } cases[] = {
        {{TPlatformKind::WindowsNT, 5, 1, 2600, "Service Pack 3"}, "5.1 build 2600 Service Pack 3"},
        {{TPlatformKind::WindowsNT, 6, 1, 7601, ""}, "6.1 build 7601"},
        {{TPlatformKind::Windows9x, 4, 10, 67766446, " A "}, "4.10 build 67766446  A"},
        {{TPlatformKind::Other, 6, 1, 4294967295u, "x86_64"}, "6.1 build 4294967295 x86_64"},
    };
    for (const auto& c : cases) EXPECT_EQ(GetWindowsBuildTextOf(c.record), c.text);
}

TEST(GetWindowsVersionName, RunningSystemIsAnyOtherKind) {
    TOsVersionRecord record;
    ASSERT_TRUE(QueryOsVersion(record));
    const std::string build = GetWindowsBuildText();
    EXPECT_EQ(build, GetWindowsBuildTextOf(record));
    EXPECT_FALSE(build.empty());
    EXPECT_EQ(GetWindowsVersionName(), u"Windows ??  " + AnsiToUnicode(build));
}

namespace {
// Every write accepts zero bytes, so any copy into this stream comes up short.
class TFailingStream : public TMemoryStream {
public:
    std::size_t Write(const void*, std::size_t) override { return 0; }
};

const std::uint8_t Blob[] = {'a', 'b', 'c', 'd'};
// Holds one element because C++ has no zero-length arrays. It is registered with a size of 0.
const std::uint8_t Nothing[] = {0};
// Registers the test resources during static initialisation, before any test runs.
const bool Registered = [] {
    RegisterResource("FUNLIB_TEST_BLOB", Blob, sizeof Blob);
    RegisterResource("FUNLIB_TEST_EMPTY", Nothing, 0);
    return true;
}();
}  // namespace

// The resource is written from the current position, overwriting what is there. "XYZ" at position
// 1 becomes "X" followed by "abcd", and the position ends at 5.
TEST(SaveResourceToStream, WritesAtTheStreamPosition) {
    ASSERT_TRUE(Registered);
    TMemoryStream stream;
    stream.WriteBuffer("XYZ", 3);
    stream.SetPosition(1);
    EXPECT_TRUE(SaveResourceToStream(nullptr, "FUNLIB_TEST_BLOB", "RT_RCDATA", &stream));
    EXPECT_EQ(std::string(stream.Data().begin(), stream.Data().end()), "Xabcd");
    EXPECT_EQ(stream.Position(), 5);
}

// Each of these gives false: a null target, an unknown name, a zero-length resource, and a stream
// that accepts no bytes. The empty resource leaves the stream with nothing written.
TEST(SaveResourceToStream, FalseOnEveryFailure) {
    TMemoryStream stream;
    TFailingStream failing;
    EXPECT_FALSE(SaveResourceToStream(nullptr, "FUNLIB_TEST_BLOB", "RT_RCDATA", nullptr));
    EXPECT_FALSE(SaveResourceToStream(nullptr, "FUNLIB_TEST_MISSING", "RT_RCDATA", &stream));
    EXPECT_FALSE(SaveResourceToStream(nullptr, "FUNLIB_TEST_EMPTY", "RT_RCDATA", &stream));
    EXPECT_EQ(stream.Size(), 0);
    EXPECT_FALSE(SaveResourceToStream(nullptr, "FUNLIB_TEST_BLOB", "RT_RCDATA", &failing));
}

// An existing folder comes back with a trailing slash, added if it was missing. A path that does
// not exist, or that names a file, falls back to the executable's folder.
TEST(GetTempDirectory, SystemFolderWithSlashElseExecutableFolder) {
    TTempFolder folder;
    const std::string withoutSlash = folder.Path().substr(0, folder.Path().size() - 1);
    EXPECT_EQ(GetTempDirectoryFrom(withoutSlash), folder.Path());
    EXPECT_EQ(GetTempDirectoryFrom(folder.Path()), folder.Path());
    EXPECT_EQ(GetTempDirectoryFrom(folder.Path() + "missing/"), GetExeDir());
    EXPECT_EQ(GetTempDirectoryFrom(folder.Write("file", "x")), GetExeDir());
}

// GetTempDirectory follows TMPDIR. The variable is therefore saved first and restored, or removed,
// at the end so that later tests see the original environment.
TEST(GetTempDirectory, FollowsTheEnvironment) {
    TTempFolder folder;
    const char* saved = std::getenv("TMPDIR");
    const std::string savedValue = saved ? saved : "";
    setenv("TMPDIR", folder.Path().c_str(), 1);
    EXPECT_EQ(GetTempDirectory(), folder.Path());
    setenv("TMPDIR", (folder.Path() + "gone").c_str(), 1);
    EXPECT_EQ(GetTempDirectory(), GetExeDir());
    if (saved)
        setenv("TMPDIR", savedValue.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

// The text is taken after the first start marker, then after the first end marker that follows the
// start marker, and runs up to the stop character before being trimmed. In the ed2k case, text
// runs from just after the first "|" up to the quote. The stop must be a single character and is
// matched ignoring ASCII case. Without a stop, the rest of the text is taken, with blanks and
// control characters trimmed.
TEST(ExtractBetween, CutsBetweenMarkersAndStopCharacter) {
    const struct {
        const char* name;
        std::u16string source, start, after, stop, result;
    } cases[] = {
        {"ed2k link", u"<a href=\"ed2k://|file|a b.avi|1234|\">x</a>", u"<a href=", u"|", u"\"",
         u"file|a b.avi|1234|"},
        {"start missing", u"abc|def\"", u"<a", u"|", u"\"", u""},
        {"start is case-sensitive", u"<A |def\"", u"<a", u"|", u"\"", u""},
        {"end marker only before the start", u"| <a def\"", u"<a", u"|", u"\"", u""},
        {"end marker searched behind the start", u"abXbY.", u"ab", u"b", u".", u"Y"},
        {"no stop character: rest trimmed", u"key= value \r\n", u"key", u"=", u";", u"value"},
        {"stop character ignores ASCII case", u"[x]abcQdef", u"[x", u"]", u"q", u"abc"},
        {"stop text of two characters never matches", u"[x]ab;;c", u"[x", u"]", u";;", u"ab;;c"},
        {"control characters trimmed", u"[x]\x01\t ab c\x1f;", u"[x", u"]", u";", u"ab c"},
        {"stop right behind the end marker", u"[x];rest", u"[x", u"]", u";", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExtractBetween(c.source, c.start, c.after, c.stop), c.result) << c.name;
}
