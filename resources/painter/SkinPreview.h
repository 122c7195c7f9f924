#pragma once
// Composites of the skin images placed the way the windows place them, with stand-ins
// for the controls, to judge the images together.
#include <QImage>
#include <QString>

#include <map>

class TSkinFonts;

using TSkinImages = std::map<QString, QImage>;

QImage MainWindowPreview(const TSkinImages& images, const TSkinFonts& fonts);
QImage LoginDialogPreview(const TSkinImages& images, const TSkinFonts& fonts);
// The small images side by side, enlarged with whole pixels, to check them pixel by pixel.
QImage SmallImagesSheet(const TSkinImages& images, int scale);
