#pragma once
// The one typeface of the skin images, loaded from its file so the output does not
// depend on the machine's font configuration.
#include <QFont>
#include <QString>

class TSkinFonts {
public:
    // Throws std::runtime_error when the file holds no usable face.
    explicit TSkinFonts(const QString& fontFile);

    // Small labels: grey-scale anti-aliasing with full hinting, so the strokes of the
    // CJK glyphs land on whole pixels. The typeface has no bold cut: a bold label is
    // emboldened by the rasteriser, still on the pixel grid.
    QFont Label(int pixelSize, QFont::Weight weight = QFont::Normal) const;
    // Large artwork (word marks): unhinted outlines, scaled freely.
    QFont Artwork(int pixelSize) const;

    const QString& Family() const { return FFamily; }

private:
    QFont Base(int pixelSize) const;

    QString FFamily;
};
