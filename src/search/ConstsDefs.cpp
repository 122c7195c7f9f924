/*
 * Tells a result's file type from its title's extension, comparing it with ASCII letters folded
 * against the video list first and then the audio list.
 */
#include "search/ConstsDefs.h"

namespace {

char16_t FoldAsciiCase(char16_t c) {
    // Only A to Z are folded; every other code unit, including non-ASCII letters, stays as it is.
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

// True when `ext` is "." followed by `entry`, ASCII letters folded.
bool IsDottedEntry(std::u16string_view ext, std::u16string_view entry) {
    // The length test comes first, so front() is never reached on an empty ext.
    if (ext.size() != entry.size() + 1 || ext.front() != u'.') return false;
    for (std::size_t i = 0; i < entry.size(); ++i) {
        if (FoldAsciiCase(ext[i + 1]) != FoldAsciiCase(entry[i])) return false;
    }
    return true;
}

template <std::size_t N>
bool IsListed(std::u16string_view ext, const std::array<std::u16string_view, N>& list) {
    for (std::u16string_view entry : list) {
        if (IsDottedEntry(ext, entry)) return true;
    }
    return false;
}

} // namespace

std::u16string_view ExtractFileExt(std::u16string_view fileName) {
    // "clip.MKV" gives ".MKV"; "a.b\\c" finds the backslash last and gives an empty view.
    const std::size_t last = fileName.find_last_of(u".\\:");
    if (last == std::u16string_view::npos || fileName[last] != u'.') return {};
    return fileName.substr(last);
}

TRFileType ClassifyFileType(std::u16string_view title) {
    const std::u16string_view ext = ExtractFileExt(title);
    if (ext.empty()) return RFTDefault;
    if (IsListed(ext, VideoFileExts)) return RFTVideo;
    if (IsListed(ext, AudioFileExts)) return RFTMusic;
    return RFTDefault;
}
