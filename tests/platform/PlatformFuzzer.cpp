// Feeds arbitrary bytes to the two parsers of outside data in the platform layer: the
// UTF-8 decoder (pages, stored text) and the version note reader (any file's bytes).
// The first byte picks the parser.
#include "platform/TextCodec.h"
#include "platform/VersionInfo.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

void CheckUtf8(std::string_view bytes)
{
    const std::u16string decoded = Utf8ToUtf16(bytes);
    // Never more UTF-16 units than bytes, and the decoded text survives a round trip.
    if (decoded.size() > bytes.size())
        std::abort();
    const std::string encoded = Utf16ToUtf8(decoded);
    if (Utf8ToUtf16(encoded) != decoded)
        std::abort();
    // Valid input comes back byte for byte.
    if (decoded.find(u'\uFFFD') == std::u16string::npos && encoded != bytes)
        std::abort();
}

void CheckVersion(const std::uint8_t* data, std::size_t size)
{
    ReadFileVersionFrom([&](std::uint64_t offset, void* buffer, std::size_t count) {
        if (offset > size || size - offset < count)
            return false;
        std::memcpy(buffer, data + offset, count);
        return true;
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    if (data[0] & 1)
        CheckVersion(data + 1, size - 1);
    else
        CheckUtf8(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    return 0;
}
