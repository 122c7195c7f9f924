/*
 * Implements positioned byte streams over three backings: a byte vector, a std::string and a POSIX
 * file descriptor. The memory and string streams share ReadAt and WriteAt, which copy at FPosition
 * and advance it. The file stream reads and writes with pread and pwrite at FPosition, so the
 * descriptor's own offset is never used. WriteBuffer and ReadBuffer turn a short transfer into
 * EStreamError. A negative position makes every Read and Write transfer nothing.
 */
#include "platform/Streams.h"

#include "platform/TextCodec.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Copies out of `data` at `position`; what a read past the end gives is nothing.
template <typename Container>
std::size_t ReadAt(const Container& data, std::int64_t& position, void* buffer, std::size_t count)
{
    // Example: with size 10, a read at position 10 returns 0 and leaves the position unchanged.
    if (position < 0 || position >= static_cast<std::int64_t>(data.size()))
        return 0;
    const std::size_t available = data.size() - static_cast<std::size_t>(position);
    const std::size_t n = std::min(count, available);
    std::memcpy(buffer, data.data() + position, n);
    position += static_cast<std::int64_t>(n);
    return n;
}

// Writes into `data` at `position`, filling any gap past the end with zeros.
template <typename Container>
std::size_t WriteAt(Container& data, std::int64_t& position, const void* buffer, std::size_t count)
{
    if (position < 0)
        return 0;
    // Returning here keeps an empty write at a far position from growing the data.
    if (count == 0)
        return 0;
    // Example: with size 4, writing 2 bytes at position 6 resizes to 8, so bytes 4 and 5 become
    // zero.
    const auto end = static_cast<std::size_t>(position) + count;
    if (end > data.size())
        data.resize(end);
    std::memcpy(data.data() + position, buffer, count);
    position = static_cast<std::int64_t>(end);
    return count;
}

std::string ErrorText(int error) { return std::strerror(error); }

} // namespace

void TStream::WriteBuffer(const void* buffer, std::size_t count)
{
    // A count of zero never throws, even at a negative position where Read or Write would return
    // 0.
    if (count != 0 && Write(buffer, count) != count)
        throw EStreamError("Stream write error");
}

void TStream::ReadBuffer(void* buffer, std::size_t count)
{
    if (count != 0 && Read(buffer, count) != count)
        throw EStreamError("Stream read error");
}

std::size_t TMemoryStream::Read(void* buffer, std::size_t count) { return ReadAt(FData, FPosition, buffer, count); }

std::size_t TMemoryStream::Write(const void* buffer, std::size_t count) { return WriteAt(FData, FPosition, buffer, count); }

void TMemoryStream::SetSize(std::int64_t newSize)
{
    if (newSize < 0)
        throw EStreamError("Invalid stream size");
    FData.resize(static_cast<std::size_t>(newSize));
    // Shrinking below the position pulls it back to the new end; growing leaves it where it was.
    FPosition = std::min(FPosition, newSize);
}

void TMemoryStream::Clear()
{
    FData.clear();
    FPosition = 0;
}

std::size_t TStringStream::Read(void* buffer, std::size_t count) { return ReadAt(FBytes, FPosition, buffer, count); }

std::size_t TStringStream::Write(const void* buffer, std::size_t count) { return WriteAt(FBytes, FPosition, buffer, count); }

void TStringStream::SetSize(std::int64_t newSize)
{
    if (newSize < 0)
        throw EStreamError("Invalid stream size");
    FBytes.resize(static_cast<std::size_t>(newSize));
    FPosition = std::min(FPosition, newSize);
}

std::u16string TStringStream::DataString() const { return Utf8ToUtf16(FBytes); }

TFileStream::TFileStream(const std::string& fileName, Mode mode) : FFileName(fileName)
{
    switch (mode) {
    case Mode::Create:
        // An existing file is truncated; a new one gets mode 0666, reduced by the process umask.
        FHandle = open(fileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (FHandle < 0)
            throw EStreamError("Cannot create file \"" + fileName + "\". " + ErrorText(errno));
        break;
    case Mode::OpenRead:
    case Mode::OpenReadWrite:
        // Neither open mode creates the file, so a missing file throws.
        FHandle = open(fileName.c_str(), (mode == Mode::OpenRead ? O_RDONLY : O_RDWR) | O_CLOEXEC);
        if (FHandle < 0)
            throw EStreamError("Cannot open file \"" + fileName + "\". " + ErrorText(errno));
        break;
    }
}

TFileStream::~TFileStream()
{
    if (FHandle >= 0)
        close(FHandle);
}

std::size_t TFileStream::Read(void* buffer, std::size_t count)
{
    if (FPosition < 0)
        return 0;
    std::size_t done = 0;
    auto* bytes = static_cast<char*>(buffer);
    while (done < count) {
        // pread may return fewer bytes than asked, so the loop repeats until the count is met. It
        // retries after EINTR, and at the end of the file (0) it returns a short count.
        const ssize_t got = pread(FHandle, bytes + done, count - done, FPosition);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw EStreamError("Cannot read file \"" + FFileName + "\". " + ErrorText(errno));
        }
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
        FPosition += got;
    }
    return done;
}

std::size_t TFileStream::Write(const void* buffer, std::size_t count)
{
    if (FPosition < 0)
        return 0;
    std::size_t done = 0;
    const auto* bytes = static_cast<const char*>(buffer);
    while (done < count) {
        // Keeps writing at FPosition, extending the file as needed, until every byte is written;
        // it retries after EINTR.
        const ssize_t written = pwrite(FHandle, bytes + done, count - done, FPosition);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throw EStreamError("Cannot write file \"" + FFileName + "\". " + ErrorText(errno));
        }
        done += static_cast<std::size_t>(written);
        FPosition += written;
    }
    return done;
}

std::int64_t TFileStream::Size() const
{
    struct stat info {};
    // The size is read from the file on each call rather than kept in the stream.
    if (fstat(FHandle, &info) != 0)
        throw EStreamError("Cannot read the size of \"" + FFileName + "\". " + ErrorText(errno));
    return info.st_size;
}

void TFileStream::SetSize(std::int64_t newSize)
{
    // A negative size throws before ftruncate is called. Growing the file this way makes the new
    // bytes read back as zeros.
    if (newSize < 0 || ftruncate(FHandle, newSize) != 0)
        throw EStreamError("Cannot set the size of \"" + FFileName + "\"");
    FPosition = std::min(FPosition, newSize);
}
