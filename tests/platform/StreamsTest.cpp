/*
 * Tests the TStream family. A parameterized suite applies the same position and size rules to
 * memory, string and file streams. Make builds a fresh stream of the kind named by the parameter,
 * and ReadAll reads its whole content. Separate tests cover the open modes and errors of
 * TFileStream, and the UTF-8 decoding and byte access of TStringStream.
 */
#include "platform/Streams.h"

#include "TempFolder.h"

#include <memory>

namespace {

std::string ReadAll(TStream& stream)
{
    // The buffer is sized from Size and the stream is rewound, so one Read must return every byte.
    // Afterwards the position is at the end.
    std::string bytes(static_cast<std::size_t>(stream.Size()), '\0');
    stream.SetPosition(0);
    EXPECT_EQ(stream.Read(bytes.data(), bytes.size()), bytes.size());
    return bytes;
}

// The same position rules for every kind of stream.
class StreamsTest : public TempFolderTest, public testing::WithParamInterface<const char*> {
protected:
    std::unique_ptr<TStream> Make()
    {
        const std::string kind = GetParam();
        if (kind == "memory")
            return std::make_unique<TMemoryStream>();
        if (kind == "string")
            return std::make_unique<TStringStream>();
        // Any other parameter makes a file stream, created new in the temporary folder.
        return std::make_unique<TFileStream>(Folder + "stream.bin", TFileStream::Mode::Create);
    }
};

TEST_P(StreamsTest, ReadsAndWritesAtThePosition)
{
    auto stream = Make();
    stream->WriteBuffer("hello world", 11);
    EXPECT_EQ(stream->Position(), 11);
    EXPECT_EQ(stream->Size(), 11);
    stream->SetPosition(6);
    stream->WriteBuffer("there", 5);   // overwrites in place
    EXPECT_EQ(ReadAll(*stream), "hello there");

    stream->SetPosition(13);   // past the end: the gap reads as zeros
    stream->WriteBuffer("!", 1);
    EXPECT_EQ(ReadAll(*stream), std::string("hello there\0\0!", 14));

    char buffer[8];
    stream->SetPosition(10);
    EXPECT_EQ(stream->Read(buffer, sizeof(buffer)), 4u);   // short read at the end
    EXPECT_EQ(stream->Position(), 14);
    EXPECT_EQ(stream->Read(buffer, sizeof(buffer)), 0u);
    stream->SetPosition(10);
    // ReadBuffer throws when fewer bytes are left than asked: 4 here against 5. Read just returns
    // the shorter count.
    EXPECT_THROW(stream->ReadBuffer(buffer, 5), EStreamError);
    stream->SetPosition(100);
    // A position beyond the end is allowed, and reading there gives 0 bytes.
    EXPECT_EQ(stream->Read(buffer, 1), 0u);
}

TEST_P(StreamsTest, SetSizeTruncatesAndClampsThePosition)
{
    auto stream = Make();
    stream->WriteBuffer("0123456789", 10);
    // Shrinking from 10 to 4 also pulls the position, which was 10, back to 4.
    stream->SetSize(4);
    EXPECT_EQ(stream->Size(), 4);
    EXPECT_EQ(stream->Position(), 4);
    stream->SetPosition(2);
    stream->SetSize(8);   // extends with zeros, the position stays
    EXPECT_EQ(stream->Position(), 2);
    EXPECT_EQ(ReadAll(*stream), std::string("0123\0\0\0\0", 8));
    // A negative size is refused with EStreamError.
    EXPECT_THROW(stream->SetSize(-1), EStreamError);
}

INSTANTIATE_TEST_SUITE_P(Kinds, StreamsTest, testing::Values("memory", "string", "file"));

TEST_F(TempFolderTest, FileStreamOpenModesAndErrors)
{
    const std::string path = Folder + "data.bin";
    // OpenRead of a file that does not exist throws, and Create fails in a folder that does not
    // exist.
    EXPECT_THROW(TFileStream(path, TFileStream::Mode::OpenRead), EStreamError);
    EXPECT_THROW(TFileStream(Folder + "missing/x", TFileStream::Mode::Create), EStreamError);
    {
        TFileStream created(path, TFileStream::Mode::Create);
        created.WriteBuffer("abcdef", 6);
    }
    {
        TFileStream readOnly(path, TFileStream::Mode::OpenRead);
        EXPECT_EQ(readOnly.Size(), 6);
        EXPECT_THROW(readOnly.WriteBuffer("x", 1), EStreamError);
    }
    {
        TFileStream readWrite(path, TFileStream::Mode::OpenReadWrite);
        readWrite.SetPosition(2);
        readWrite.WriteBuffer("XY", 2);
    }
    EXPECT_EQ(ReadFile(path), "abXYef");
    { TFileStream truncated(path, TFileStream::Mode::Create); }
    EXPECT_EQ(ReadFile(path), "");
}

TEST(StringStreamTest, DataStringDecodesUtf8)
{
    TStringStream stream(std::string("\xE6\x90\x9C\xE7\xB4\xA2 ok \xFF"));
    // Two three-byte UTF-8 sequences decode to two UTF-16 units, and the invalid byte 0xFF becomes
    // U+FFFD. Bytes still holds all 11 raw bytes.
    EXPECT_EQ(stream.DataString(), u"\u641C\u7D22 ok \uFFFD");
    EXPECT_EQ(stream.Bytes().size(), 11u);
    TMemoryStream memory;
    memory.WriteBuffer("abc", 3);
    // Clear resets both size and position to 0.
    memory.Clear();
    EXPECT_EQ(memory.Size(), 0);
    EXPECT_EQ(memory.Position(), 0);
}

} // namespace
