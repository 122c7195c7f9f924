#include "app/StartUp.h"

#include "settings/UnitGlobalVars.h"

void ChooseDefaultFont(const std::u16string& versionName) {
    const bool olderWindows = versionName.find(u"Windows XP") != std::u16string::npos ||
                              versionName.find(u"Windows 2003") != std::u16string::npos;
    if (!olderWindows) return;
    DefaultFontSize = 8;
    DefaultFontCharset = 134;
    DefaultFontName = u"Tahoma";
}
