#pragma once
// The few colours every skin image shares, so the windows read as one design.
#include <QColor>

namespace SkinPalette {

// The main window's top band and the login dialog's body.
inline const QColor BandTop{36, 128, 222};
inline const QColor BandBottom{26, 110, 204};
// The search button's face and the chosen category buttons.
inline const QColor LightBlue{73, 182, 253};
// The thin line along the top of the list side.
inline const QColor ListTopLine{120, 192, 248};
inline const QColor ListTopLineSoft{214, 236, 253};
inline const QColor RightPanel{90, 90, 90};
inline const QColor CategoryIcon{196, 196, 196};
inline const QColor CategoryLabel{214, 214, 214};
// Footer glyphs and their labels on the white list side.
inline const QColor FooterGlyph{128, 128, 128};
inline const QColor FooterText{96, 96, 96};
inline const QColor Separator{230, 232, 235};
// Result tiles: the dark caption bar (white text sits on it), the frame, the type stripes.
inline const QColor TileBar{62, 66, 72};
inline const QColor TileBarHighlight{82, 87, 94};
inline const QColor TileFrame{218, 221, 226};
inline const QColor TileDefault{47, 141, 228};
inline const QColor TileVideo{52, 168, 83};
inline const QColor TileMusic{242, 138, 28};
inline const QColor DownloadArrow{30, 120, 215};
// The login dialog's logo band.
inline const QColor LoginBandTop{44, 49, 58};
inline const QColor LoginBandBottom{30, 34, 41};
inline const QColor LoginSubtitle{172, 180, 192};
inline const QColor LoginClose{206, 210, 216};

} // namespace SkinPalette
