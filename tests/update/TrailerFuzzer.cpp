// The package trailer reader on arbitrary file contents: it raises its stream error
// for a file shorter than the marker or a length that does not fit, answers "E" for
// any other file without the marker, and otherwise returns the text the trailer holds.
#include "common/FunLib.h"
#include "platform/Streams.h"
#include "platform/TextCodec.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
int PackageFile() {
    static const int handle = memfd_create("client.tmp", MFD_CLOEXEC);
    return handle;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int handle = PackageFile();
    if (handle < 0 || ftruncate(handle, 0) != 0) std::abort();
    if (size > 0 && pwrite(handle, data, size, 0) != static_cast<ssize_t>(size)) std::abort();

    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t markerSize = FileTailMarker.size();
    const bool marked = size >= markerSize && SameTextAscii(std::string_view(bytes).substr(size - markerSize), FileTailMarker);
    try {
        const std::u16string text = ReadFileTailText("/proc/self/fd/" + std::to_string(handle));
        if (!marked) {
            if (text != u"E") std::abort();
            return 0;
        }
        // The length field and the text it counts lie inside the file.
        if (size < markerSize + 4) std::abort();
        std::int32_t length;
        std::memcpy(&length, data + size - markerSize - 4, 4);
        if (length < 0 || static_cast<std::size_t>(length) > size - markerSize - 4) std::abort();
        const std::size_t start = size - markerSize - 4 - static_cast<std::size_t>(length);
        if (text != AnsiToUnicode(std::string_view(bytes).substr(start, static_cast<std::size_t>(length)))) std::abort();
    } catch (const EStreamError&) {
        if (!marked && size >= markerSize) std::abort();   // a missing marker alone is no error
    }
    return 0;
}
