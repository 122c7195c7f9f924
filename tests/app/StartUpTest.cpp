/*
 * Checks how ChooseDefaultFont rewrites the global default-font settings from a system version
 * name. FontAfterChoosing sets the three globals to the compiled-in values before each call, so
 * every case starts from the same state, and the table pairs version names with the font expected
 * afterwards.
 */
#include "app/StartUp.h"

#include "common/FunLib.h"
#include "settings/UnitGlobalVars.h"

#include <gtest/gtest.h>

namespace {

struct TFont {
    std::int32_t Size;
    std::int32_t Charset;
    std::u16string Name;
    bool operator==(const TFont&) const = default;
};

// The globals are reset first because a case that leaves them untouched would otherwise inherit
// the font chosen by the case before it.
TFont FontAfterChoosing(const std::u16string& versionName) {
    DefaultFontSize = 8;
    DefaultFontCharset = 1;
    DefaultFontName = u"微软雅黑";
    ChooseDefaultFont(versionName);
    return {DefaultFontSize, DefaultFontCharset, DefaultFontName};
}

TEST(StartUp, FontByTheSystemsVersionName) {
    const TFont compiledIn{8, 1, u"微软雅黑"};
    const TFont tahoma{8, 134, u"Tahoma"};
    const struct {
        const char16_t* name;
        TFont font;
    } cases[] = {
        {u"Windows XP", tahoma},
        {u"Microsoft Windows XP Service Pack 3", tahoma},
        {u"Windows 2003", tahoma},
        {u"Windows 2003 R2", tahoma},
        {u"windows xp", compiledIn},   // the names are compared case-sensitively
        {u"Windows 7", compiledIn},
        {u"Windows Vista", compiledIn},
        {u"Windows 2000", compiledIn},
        {u"", compiledIn},
    };
    for (const auto& c : cases) {
        // Narrows the UTF-16 name one code unit at a time, which is enough for these ASCII names,
        // so that a failure shows which case it came from.
        SCOPED_TRACE(testing::Message() << std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
        EXPECT_EQ(FontAfterChoosing(c.name), c.font);
    }
    // This system's own name keeps the compiled-in font.
    EXPECT_EQ(FontAfterChoosing(GetWindowsVersionName()), compiledIn);
}

}  // namespace
