#include "SkinFonts.h"

#include <QFontDatabase>
#include <QStringList>

#include <stdexcept>

TSkinFonts::TSkinFonts(const QString& fontFile)
{
    const int id = QFontDatabase::addApplicationFont(fontFile);
    if (id < 0) throw std::runtime_error("Cannot load the font file " + fontFile.toStdString());
    // A collection may also hold a monospaced face; the proportional one draws the labels.
    for (const QString& family : QFontDatabase::applicationFontFamilies(id)) {
        if (!family.contains(QStringLiteral("Mono"), Qt::CaseInsensitive)) {
            FFamily = family;
            break;
        }
    }
    if (FFamily.isEmpty()) throw std::runtime_error("No proportional face in " + fontFile.toStdString());
}

QFont TSkinFonts::Base(int pixelSize) const
{
    QFont font(FFamily);
    font.setPixelSize(pixelSize);
    // No silent fallback to another installed font, and no colour fringes in the images.
    font.setStyleStrategy(QFont::StyleStrategy(QFont::NoFontMerging | QFont::NoSubpixelAntialias |
                                               QFont::PreferAntialias));
    return font;
}

QFont TSkinFonts::Label(int pixelSize, QFont::Weight weight) const
{
    QFont font = Base(pixelSize);
    font.setWeight(weight);
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

QFont TSkinFonts::Artwork(int pixelSize) const
{
    QFont font = Base(pixelSize);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}
