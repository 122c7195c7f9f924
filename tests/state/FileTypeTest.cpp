#include "search/ConstsDefs.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct TFileTypeCase {
    std::u16string Title;
    std::u16string Ext;
    TRFileType Type;
};

// The title in test names, with "?" for what is not printable ASCII.
void PrintTo(const TFileTypeCase& c, std::ostream* os) {
    for (char16_t unit : c.Title) *os << (unit > u' ' && unit < 0x7F ? static_cast<char>(unit) : '?');
}

class FileTypeTable : public ::testing::TestWithParam<TFileTypeCase> {};

TEST_P(FileTypeTable, ExtensionAndType) {
    const TFileTypeCase& c = GetParam();
    EXPECT_EQ(ExtractFileExt(c.Title), c.Ext);
    EXPECT_EQ(ClassifyFileType(c.Title), c.Type);
}

INSTANTIATE_TEST_SUITE_P(
    Titles, FileTypeTable,
    ::testing::Values(
        // The table of the tile's behaviour.
        TFileTypeCase{u"Film.2012.720p.MKV", u".MKV", RFTVideo},
        TFileTypeCase{u"song.flac", u".flac", RFTMusic},
        TFileTypeCase{u"song.Ra", u".Ra", RFTVideo},
        TFileTypeCase{u"archive.rar", u".rar", RFTDefault},
        TFileTypeCase{u"合集 第1季", u"", RFTDefault},
        TFileTypeCase{u"a.avi:1", u"", RFTDefault},
        // Only the last dot counts, and a backslash after it hides the extension.
        TFileTypeCase{u"clip.mp3.avi", u".avi", RFTVideo},
        TFileTypeCase{u"clip.avi.mp3", u".mp3", RFTMusic},
        TFileTypeCase{u"dir.mkv\\readme", u"", RFTDefault},
        TFileTypeCase{u"C:\\films\\a.Mp4", u".Mp4", RFTVideo},
        TFileTypeCase{u"ends in a dot.", u".", RFTDefault},
        TFileTypeCase{u".ogg", u".ogg", RFTMusic},
        TFileTypeCase{u"", u"", RFTDefault},
        // Whole entries only: neither a prefix nor a longer name matches.
        TFileTypeCase{u"a.mp", u".mp", RFTDefault},
        TFileTypeCase{u"a.mp44", u".mp44", RFTDefault},
        TFileTypeCase{u"a.midi", u".midi", RFTMusic},
        TFileTypeCase{u"a.TP", u".TP", RFTVideo},
        TFileTypeCase{u"a.3GP", u".3GP", RFTVideo},
        // Only ASCII letters are folded: full-width letters are another extension.
        TFileTypeCase{u"a.ＭＫＶ", u".ＭＫＶ", RFTDefault},
        TFileTypeCase{u"[高清]电影 第2部.rmvb", u".rmvb", RFTVideo}));

TEST(FileTypeLists, EveryEntryClassifiesInAnyCase) {
    for (std::u16string_view entry : VideoFileExts) {
        std::u16string upper(entry);
        for (char16_t& c : upper) {
            if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
        }
        EXPECT_EQ(ClassifyFileType(u"x." + std::u16string(entry)), RFTVideo);
        EXPECT_EQ(ClassifyFileType(u"x." + upper), RFTVideo);
    }
    for (std::u16string_view entry : AudioFileExts) {
        EXPECT_EQ(ClassifyFileType(u"x." + std::u16string(entry)), RFTMusic);
    }
}

} // namespace
