// The staging-folder check on arbitrary item and base paths: whatever an accepted
// relative path is, the file lands below the staging folder.
#include "update/PackageItemPaths.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // UTF-16 units: the base folder, a NUL, the item path.
    std::u16string units(size / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    const std::size_t split = units.find(u'\0');
    const std::u16string base = split == std::u16string::npos ? std::u16string() : units.substr(0, split);
    const std::u16string item = split == std::u16string::npos ? units : units.substr(split + 1);

    const TPathParts relative = RelativeToBase(SplitItemPath(item), SplitItemPath(base));
    if (!StaysInsideStaging(relative)) return 0;
    // Accepted: a relative path of plain names, none empty, ".", ".." or holding a separator.
    for (const std::u16string& part : relative) {
        if (part.empty() || part == u"." || part == u".." || part.find(u'/') != std::u16string::npos ||
            part.find(u'\\') != std::u16string::npos || part.find(u'\0') != std::u16string::npos)
            std::abort();
    }
    const std::string joined = JoinPathParts(relative);
    if (joined.empty() || joined.front() == '/') std::abort();
    return 0;
}
