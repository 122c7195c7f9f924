/*
 * Splits archive item paths on either slash, re-bases each one on the executable's folder by
 * dropping shared leading folders and adding ".." for the rest, and rejects results that would
 * leave the staging folder. The check is for ".." and control characters. Results are joined back
 * with "/" as UTF-8.
 */
#include "update/PackageItemPaths.h"

#include "platform/TextCodec.h"

#include <algorithm>

namespace {
bool IsSeparator(char16_t c) { return c == u'/' || c == u'\\'; }
}  // namespace

TPathParts SplitItemPath(std::u16string_view path) {
    TPathParts parts;
    std::size_t start = 0;
    // The `<=` also takes the last stretch after the final separator. For example, "a\b/" gives
    // ["a", "b"]: the empty part after the last "/" is dropped. An empty path gives no parts.
    while (start <= path.size()) {
        std::size_t end = start;
        while (end < path.size() && !IsSeparator(path[end])) ++end;
        const std::u16string_view part = path.substr(start, end - start);
        if (!part.empty() && part != u".") parts.emplace_back(part);
        start = end + 1;
    }
    return parts;
}

bool IsRootedItemPath(std::u16string_view path) { return !path.empty() && IsSeparator(path.front()); }

TPathParts RelativeToBase(const TPathParts& item, const TPathParts& base) {
    std::size_t shared = 0;
    // The file name itself is never a shared folder.
    while (shared < base.size() && shared + 1 < item.size() && SameTextAscii(item[shared], base[shared])) ++shared;
    TPathParts relative(base.size() - shared, u"..");
    relative.insert(relative.end(), item.begin() + static_cast<std::ptrdiff_t>(shared), item.end());
    return relative;
}

bool StaysInsideStaging(const TPathParts& relative) {
    // An empty result names the staging folder itself, not a file in it.
    if (relative.empty()) return false;
    return std::none_of(relative.begin(), relative.end(), [](const std::u16string& part) {
        return part == u".." || std::any_of(part.begin(), part.end(), [](char16_t c) { return c < 0x20 || c == 0x7F; });
    });
}

std::string JoinPathParts(const TPathParts& parts) {
    std::string joined;
    for (const std::u16string& part : parts) {
        if (!joined.empty()) joined += '/';
        joined += Utf16ToUtf8(part);
    }
    return joined;
}
