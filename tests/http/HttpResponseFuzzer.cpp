// The response reader against arbitrary server bytes: it may refuse them with
// EHttpException, but never crash, overrun the body limit or take bytes it was not given.
#include "http/HttpResponseParser.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    // The first byte picks the request version and the pieces the bytes arrive in.
    const bool request11 = (data[0] & 1) != 0;
    const std::size_t piece = 1 + (data[0] >> 1);
    const std::int64_t maxBody = 4096;
    data += 1;
    size -= 1;

    std::int64_t bodyBytes = 0;
    THttpResponseParser parser(request11, maxBody, [&](const char*, std::size_t count) {
        bodyBytes += static_cast<std::int64_t>(count);
    });
    try {
        std::size_t at = 0;
        while (at < size && !parser.Done()) {
            const std::size_t count = std::min(piece, size - at);
            const std::size_t used = parser.Feed(reinterpret_cast<const char*>(data) + at, count);
            if (used > count || (used < count && !parser.Done()))
                std::abort();
            at += count;
        }
        if (!parser.Done())
            parser.FeedEof();
        if (!parser.Done())
            std::abort();
    } catch (const EHttpException&) {
    }
    if (bodyBytes > maxBody)
        std::abort();
    return 0;
}
