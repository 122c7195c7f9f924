/*
 * Paints the client's skin images with QPainter, each into a fresh premultiplied ARGB image, and
 * hands them out by file name through All(). Artwork that is scaled and emboldened by a stroke
 * uses outline text (TextPath, FillTextPath, CentreTextPath, WordMark). Labels use hinted text set
 * on whole pixels (DrawLabel, FittingLabel). An image that sits on another image is painted on a
 * copy of that image's pixels at its place, through GlyphOn or a copy of LoginForm. So every such
 * call repaints its ground first, and the fonts given to the constructor are the only state.
 */
#include "SkinArtwork.h"

#include "SkinFonts.h"
#include "SkinPalette.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRect>

#include <stdexcept>

namespace {

// Where the windows put the images that sit on another image: the small ones are cut
// out of the image beneath them as their ground, so they match it whether or not the
// window keeps their transparency.
const QRect kMinimiseOnTop{876, 6, 14, 15};
const QRect kMaximiseOnTop{903, 6, 14, 15};
const QRect kCloseOnTop{930, 6, 14, 15};
const QRect kSearchButtonOnTop{576, 45, 74, 30};
// These rectangles lie on LoginForm's 433 by 364 picture; the login and register buttons sit side
// by side below the edit boxes.
const QRect kLoginButtonOnForm{104, 269, 100, 38};
const QRect kRegisterButtonOnForm{248, 270, 100, 38};
const QRect kCloseOnLoginForm{409, 5, 13, 16};
// The login dialog's edit boxes, whose labels the dialog's background carries.
const QRect kLoginNameEdit{106, 125, 265, 35};
const QRect kLoginPasswordEdit{106, 181, 265, 35};
// Height of the login dialog's top band, whose own gradient lies above the body's gradient.
const int kLoginBandHeight = 100;
// A tile's card: the caption bar and the white body; the images below and right of it
// (up to their odd sizes) stay white, the gap between rows.
const int kTileWidth = 284;
const int kTileCardHeight = 61;
const int kTileBarHeight = 24;

QImage NewImage(int width, int height, const QColor& fill)
{
    // Every pixel starts with the fill, so an image filled with Qt::transparent starts fully
    // clear.
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(fill);
    return image;
}

void Antialiased(QPainter& painter)
{
    // Call sites turn these on only for strokes that need smoothing. Rectangles on whole pixels
    // are drawn before this call, or without it, to stay crisp.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
}

QPen RoundPen(const QColor& colour, qreal width)
{
    return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Text as an outline: it scales without hinting and takes a stroke that thickens it,
// since the typeface has no bold cut.
QPainterPath TextPath(const QString& text, const QFont& font)
{
    QPainterPath path;
    // The path is placed on its baseline at the origin. Callers then move it by its bounding box,
    // so this origin never shows.
    path.addText(0, 0, font, text);
    return path;
}

void FillTextPath(QPainter& painter, QPainterPath path, const QPointF& topLeft, const QColor& colour,
                  qreal embolden)
{
    const QRectF bounds = path.boundingRect();
    // Moves the ink's top-left corner onto topLeft. Example: bounds starting at (1, -14) with
    // topLeft (48, 12) shift the path by (47, 26).
    path.translate(topLeft - bounds.topLeft());
    // A positive embolden strokes the outline in the fill colour, widening each stem by that many
    // pixels, half on each side. Zero fills only.
    painter.setPen(embolden > 0 ? QPen(colour, embolden, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin)
                                : Qt::NoPen);
    painter.setBrush(colour);
    painter.drawPath(path);
}

// Outline text centred on a point by its ink, not by its line box.
void CentreTextPath(QPainter& painter, const QString& text, const QFont& font, const QPointF& centre,
                    const QColor& colour, qreal embolden)
{
    const QPainterPath path = TextPath(text, font);
    const QRectF bounds = path.boundingRect();
    // Stepping back half the ink size from the centre gives the top-left that FillTextPath wants.
    FillTextPath(painter, path, centre - QPointF(bounds.width() / 2, bounds.height() / 2), colour, embolden);
}

// A hinted label; its baseline lands on a whole pixel, centred on the ink height of
// the CJK glyphs so the labels of a row line up.
void DrawLabel(QPainter& painter, const QRectF& box, Qt::Alignment horizontal, const QString& text,
               const QFont& font, const QColor& colour)
{
    const QFontMetricsF metrics(font);
    // tightBoundingRect measures the ink, with a negative top above the baseline. Horizontal
    // placement still uses the advance, so labels align as ordinary text does.
    const QRectF ink = metrics.tightBoundingRect(text);
    qreal x = box.left();
    if (horizontal & Qt::AlignHCenter) x = box.left() + (box.width() - metrics.horizontalAdvance(text)) / 2;
    if (horizontal & Qt::AlignRight) x = box.right() - metrics.horizontalAdvance(text);
    // Centres the ink in the box. Example: a box at top 0 and height 14, with ink 11 high whose
    // top is -10, gives 0 + 1.5 + 10 = 11.5, drawn at baseline 12.
    const qreal baseline = box.top() + (box.height() - ink.height()) / 2 - ink.top();
    painter.setFont(font);
    painter.setPen(colour);
    // Rounding keeps the hinted glyphs on whole pixels; a fractional origin would blur them.
    painter.drawText(QPointF(qRound(x), qRound(baseline)), text);
}

// The largest hinted label, up to a size, that fits a width: each size is tried at its
// natural width first, then a little condensed.
QFont FittingLabel(const TSkinFonts& fonts, const QString& text, int largest, qreal width)
{
    // Trials run 12 at full width, 12 condensed to 90 percent, 11 at full width, and so on down to
    // 9. The first that fits wins.
    for (int size = largest; size >= 9; --size) {
        for (const int stretch : {100, 90}) {
            QFont font = fonts.Label(size);
            font.setStretch(stretch);
            if (QFontMetricsF(font).horizontalAdvance(text) <= width) return font;
        }
    }
    // When no size fits, the label would be clipped, so painting stops with an error naming the
    // label.
    throw std::runtime_error("The label " + text.toStdString() + " does not fit");
}

// The program's mark: a magnifying glass whose lens holds a candle flame. Its size is
// the lens radius; the handle reaches down to the right.
void DrawMark(QPainter& painter, const QPointF& lensCentre, qreal radius, const QColor& colour)
{
    // The ring stroke is a fifth of the radius and is centred half a stroke inside, so its outer
    // edge lands on the radius. At radius 15 the stroke is 3 and the drawn ellipse radius 13.5.
    const qreal ring = radius * 0.2;
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(colour, ring));
    painter.drawEllipse(lensCentre, radius - ring / 2, radius - ring / 2);

    // This is cos 45°: the handle leaves the lens on the circle at its lower right and runs 0.62
    // radii further along the diagonal.
    const qreal diagonal = 0.70710678;
    const QPointF handleStart = lensCentre + QPointF(radius * diagonal, radius * diagonal);
    const QPointF handleEnd = handleStart + QPointF(radius * 0.62, radius * 0.62);
    painter.setPen(RoundPen(colour, ring * 1.45));
    painter.drawLine(handleStart + QPointF(ring * 0.2, ring * 0.2), handleEnd);

    // The flame: a drop with a pointed tip leaning a little, and a hollow core.
    const qreal height = radius * 1.18;
    const qreal width = radius * 0.74;
    const QPointF base = lensCentre + QPointF(0, height * 0.42);
    // Maps flame coordinates to pixels: x in flame widths from the base, y in flame heights
    // upwards. So y 1.0 is the tip and y 0 the bottom of the drop, which lies 0.42 heights below
    // the lens centre.
    auto at = [&](qreal x, qreal y) { return base + QPointF(x * width, -y * height); };
    QPainterPath flame;
    flame.moveTo(at(0.06, 1.0));
    flame.cubicTo(at(0.22, 0.74), at(0.5, 0.56), at(0.5, 0.3));
    flame.cubicTo(at(0.5, 0.1), at(0.28, 0.0), at(0.0, 0.0));
    flame.cubicTo(at(-0.28, 0.0), at(-0.5, 0.1), at(-0.5, 0.3));
    flame.cubicTo(at(-0.5, 0.52), at(-0.2, 0.66), at(0.06, 1.0));
    flame.closeSubpath();
    QPainterPath core;
    core.moveTo(at(0.02, 0.52));
    core.cubicTo(at(0.12, 0.4), at(0.22, 0.32), at(0.22, 0.2));
    core.cubicTo(at(0.22, 0.1), at(0.12, 0.08), at(0.0, 0.08));
    core.cubicTo(at(-0.12, 0.08), at(-0.22, 0.1), at(-0.22, 0.2));
    core.cubicTo(at(-0.22, 0.32), at(-0.1, 0.4), at(0.02, 0.52));
    core.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    // Subtracting the core leaves a hole, where whatever lies beneath the image shows through.
    painter.drawPath(flame.subtracted(core));
}

// The word mark beside the mark, sized to a given ink height and maximum width.
QPainterPath WordMark(const TSkinFonts& fonts, qreal inkHeight, qreal maximumWidth)
{
    const QString name = QStringLiteral("Tallowfen");
    QPainterPath path = TextPath(name, fonts.Artwork(100));
    const QRectF bounds = path.boundingRect();
    // The smaller scale keeps both limits: a wide word ends up shorter than inkHeight rather than
    // wider than maximumWidth.
    const qreal scale = std::min(inkHeight / bounds.height(), maximumWidth / bounds.width());
    QTransform transform;
    transform.scale(scale, scale);
    return transform.map(path);
}

// A white glyph on the top band, drawn on the band's own pixels at that place.
template <typename Draw>
QImage GlyphOn(const QImage& ground, const QRect& place, Draw draw)
{
    // The copy gives the glyph the exact pixels of the ground, gradient included, at `place`.
    QImage image = ground.copy(place);
    QPainter painter(&image);
    draw(painter);
    return image;
}

} // namespace

TSkinArtwork::TSkinArtwork(const TSkinFonts& fonts) : FFonts(fonts) {}

std::vector<TSkinImage> TSkinArtwork::All() const
{
    // The names are the skin's file names. Each entry paints its image anew, so TopPanel and
    // LoginForm are repainted for every glyph cut out of them.
    return {
        {QStringLiteral("TopPanelBG"), TopPanel()},
        {QStringLiteral("LeftPanelBG"), LeftPanel()},
        {QStringLiteral("RightPanelBG"), RightPanel()},
        {QStringLiteral("MinButtonPanelBG"), MinimiseGlyph()},
        {QStringLiteral("MaxButtonPanelBG"), MaximiseGlyph()},
        {QStringLiteral("SearchButtonPanelBG"), SearchButton()},
        {QStringLiteral("LogoPanelBG"), Logo()},
        {QStringLiteral("CloseButtonPanelBG"), CloseGlyph()},
        {QStringLiteral("1psd_21"), BottomPanel()},
        {QStringLiteral("1psd_03_03"), CategoryButton(TCategory::All, false)},
        {QStringLiteral("1psd_03_05"), CategoryButton(TCategory::Video, false)},
        {QStringLiteral("1psd_03_07"), CategoryButton(TCategory::Music, false)},
        {QStringLiteral("1psd_03_09"), CategoryButton(TCategory::Others, false)},
        {QStringLiteral("1psd_03_03_2"), CategoryButton(TCategory::All, true)},
        {QStringLiteral("1psd_03_05_2"), CategoryButton(TCategory::Video, true)},
        {QStringLiteral("1psd_03_07_2"), CategoryButton(TCategory::Music, true)},
        {QStringLiteral("1psd_03_09_2"), CategoryButton(TCategory::Others, true)},
        {QStringLiteral("1psd_16"), SelectAll()},
        {QStringLiteral("1psd_17"), InvertSelection()},
        // On Linux the links go to aMule; the Windows build hands them to Thunder.
        {QStringLiteral("1psd_18"), BatchDownload(QStringLiteral("aMule下载"))},
        {QStringLiteral("1psd_01"), TileBackground(TTileType::Default)},
        {QStringLiteral("1psd_02"), TileBackground(TTileType::Video)},
        {QStringLiteral("1psd_03"), TileBackground(TTileType::Music)},
        {QStringLiteral("1psd_41"), DownloadArrow()},
        {QStringLiteral("LoginForm"), LoginForm()},
        {QStringLiteral("Login"), LoginButton()},
        {QStringLiteral("Register"), RegisterButton()},
        {QStringLiteral("CloseButtonPanelBG2"), LoginCloseGlyph()},
        {QStringLiteral("windows/1psd_18"), BatchDownload(QStringLiteral("迅雷下载"))},
    };
}

QImage TSkinArtwork::TopPanel() const
{
    // 950 by 86: the band is a vertical gradient from BandTop to BandBottom over its full height.
    QImage image = NewImage(950, 86, SkinPalette::BandBottom);
    QPainter painter(&image);
    QLinearGradient band(0, 0, 0, image.height());
    band.setColorAt(0, SkinPalette::BandTop);
    band.setColorAt(1, SkinPalette::BandBottom);
    painter.fillRect(image.rect(), band);
    // A hairline of light along the very top edge gives the borderless window an edge.
    painter.fillRect(QRect(0, 0, image.width(), 1), SkinPalette::BandTop.lighter(112));
    return image;
}

QImage TSkinArtwork::LeftPanel() const
{
    QImage image = NewImage(697, 523, Qt::white);
    QPainter painter(&image);
    // Two rules at the top, one strong and a softer one below it, set the list off from the band
    // above.
    painter.fillRect(QRect(0, 0, image.width(), 1), SkinPalette::ListTopLine);
    painter.fillRect(QRect(0, 1, image.width(), 1), SkinPalette::ListTopLineSoft);
    // The list footer (41 high at the bottom) is set off from the list by a faint rule.
    painter.fillRect(QRect(0, image.height() - 41, image.width(), 1), SkinPalette::Separator);
    return image;
}

QImage TSkinArtwork::RightPanel() const
{
    // A flat fill only.
    return NewImage(253, 564, SkinPalette::RightPanel);
}

QImage TSkinArtwork::MinimiseGlyph() const
{
    // An 8 by 2 bar near the glyph's bottom, on whole pixels without smoothing.
    return GlyphOn(TopPanel(), kMinimiseOnTop,
                   [](QPainter& painter) { painter.fillRect(QRect(3, 10, 8, 2), Qt::white); });
}

QImage TSkinArtwork::MaximiseGlyph() const
{
    return GlyphOn(TopPanel(), kMaximiseOnTop, [](QPainter& painter) {
        // A window outline with the heavier title edge, on whole pixels.
        painter.fillRect(QRect(2, 3, 10, 2), Qt::white);
        painter.fillRect(QRect(2, 5, 1, 7), Qt::white);
        painter.fillRect(QRect(11, 5, 1, 7), Qt::white);
        painter.fillRect(QRect(2, 11, 10, 1), Qt::white);
    });
}

QImage TSkinArtwork::CloseGlyph() const
{
    return GlyphOn(TopPanel(), kCloseOnTop, [](QPainter& painter) {
        Antialiased(painter);
        // Flat caps end the strokes exactly at their end points, so the cross stays within its 8
        // by 8 pixel span.
        painter.setPen(QPen(Qt::white, 1.7, Qt::SolidLine, Qt::FlatCap));
        painter.drawLine(QPointF(3, 3.5), QPointF(11, 11.5));
        painter.drawLine(QPointF(11, 3.5), QPointF(3, 11.5));
    });
}

QImage TSkinArtwork::SearchButton() const
{
    return GlyphOn(TopPanel(), kSearchButtonOnTop, [this](QPainter& painter) {
        Antialiased(painter);
        painter.setPen(Qt::NoPen);
        painter.setBrush(SkinPalette::LightBlue);
        // The button fills its whole 74 by 30 cut-out, with the band showing through beyond its
        // rounded corners; 37, 15 is the middle.
        painter.drawRoundedRect(QRectF(0, 0, 74, 30), 3, 3);
        CentreTextPath(painter, QStringLiteral("Go"), FFonts.Artwork(17), QPointF(37, 15), Qt::white, 0.6);
    });
}

QImage TSkinArtwork::Logo() const
{
    // The top 51 rows lie on the blue band, the rest on the dark grey category side.
    QImage image = NewImage(190, 87, Qt::transparent);
    QPainter painter(&image);
    Antialiased(painter);
    // The lens is centred at 19, 21 with radius 15. The handle reaches about 15 × 1.33 ≈ 20 pixels
    // right of that centre, so the word mark starts clear of it at x 48.
    DrawMark(painter, QPointF(19, 21), 15, Qt::white);
    // Scaled to 22 pixels of ink height, unless that would make it wider than 132.
    const QPainterPath word = WordMark(FFonts, 22, 132);
    FillTextPath(painter, word, QPointF(48, 12), Qt::white, 0.9);
    const QString tagline = QStringLiteral("资源搜索 · 一键下载");
    QColor taglineColour(Qt::white);
    taglineColour.setAlphaF(0.9);
    // A hinted label at 12 pixels, slightly transparent so it reads lighter than the word mark.
    DrawLabel(painter, QRectF(48, 56, 140, 16), Qt::AlignLeft, tagline, FFonts.Label(12), taglineColour);
    return image;
}

QImage TSkinArtwork::BottomPanel() const
{
    QImage image = NewImage(697, 41, Qt::white);
    QPainter painter(&image);
    // The same Separator rule as the footer line in LeftPanel.
    painter.fillRect(QRect(0, 0, image.width(), 1), SkinPalette::Separator);
    return image;
}

QImage TSkinArtwork::CategoryButton(TCategory category, bool chosen) const
{
    // Each button is 39 by 52 on the right panel's colour, with the icon centred near 19.5, 17.5
    // and the label in the band from row 36.
    QImage image = NewImage(39, 52, SkinPalette::RightPanel);
    QPainter painter(&image);
    Antialiased(painter);
    // The chosen state changes only the colours; shapes and layout stay the same, so both images
    // line up.
    const QColor ink = chosen ? SkinPalette::LightBlue : SkinPalette::CategoryIcon;
    const QColor labelInk = chosen ? SkinPalette::LightBlue : SkinPalette::CategoryLabel;
    const QPointF centre(19.5, 17.5);
    const qreal stroke = 1.7;
    QString label;
    switch (category) {
    case TCategory::All:
        label = QStringLiteral("全部");
        painter.setPen(QPen(ink, stroke));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(centre, 12, 12);
        CentreTextPath(painter, QStringLiteral("All"), FFonts.Artwork(10), centre, ink, 0.35);
        break;
    case TCategory::Video: {
        label = QStringLiteral("视频");
        painter.setPen(RoundPen(ink, stroke));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(7.5, 10.5, 24, 16), 2.5, 2.5);
        painter.drawLine(QPointF(15, 5.5), QPointF(19.5, 10));
        painter.drawLine(QPointF(24, 5.5), QPointF(19.5, 10));
        painter.drawLine(QPointF(14.5, 29.5), QPointF(24.5, 29.5));
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
        painter.drawPolygon(QPolygonF({QPointF(17.2, 14.8), QPointF(17.2, 22.2), QPointF(23.4, 18.5)}));
        break;
    }
    case TCategory::Music: {
        label = QStringLiteral("音乐");
        // Two beamed quavers.
        painter.setPen(QPen(ink, stroke, Qt::SolidLine, Qt::FlatCap));
        // The stem at 15.6 with a 1.7 pen spans 14.75 to 16.45, and the other 26.75 to 28.45. The
        // beam polygon below runs from 14.75 to 28.45, the outer edges of both stems.
        painter.drawLine(QPointF(15.6, 26), QPointF(15.6, 9.8));
        painter.drawLine(QPointF(27.6, 23.5), QPointF(27.6, 7.3));
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
        painter.drawPolygon(QPolygonF({QPointF(14.75, 8.2), QPointF(28.45, 5.4), QPointF(28.45, 9.6),
                                       QPointF(14.75, 12.4)}));
        for (const QPointF& head : {QPointF(12.6, 26.2), QPointF(24.6, 23.7)}) {
            painter.save();
            painter.translate(head);
            // Each head is tilted 22 degrees about its own centre; save and restore keep the
            // transform from reaching the next head.
            painter.rotate(-22);
            painter.drawEllipse(QPointF(0, 0), 3.7, 2.7);
            painter.restore();
        }
        break;
    }
    case TCategory::Others:
        label = QStringLiteral("其他");
        // Three rows 7 pixels apart, each a dot and a line.
        for (const qreal y : {10.5, 17.5, 24.5}) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(ink);
            painter.drawEllipse(QPointF(9.5, y), 1.9, 1.9);
            painter.setPen(RoundPen(ink, stroke));
            painter.drawLine(QPointF(14.5, y), QPointF(30, y));
        }
        break;
    }
    // Every category shares this label box, so the four labels line up.
    DrawLabel(painter, QRectF(0, 36, 39, 13), Qt::AlignHCenter, label, FFonts.Label(12), labelInk);
    return image;
}

QImage TSkinArtwork::SelectAll() const
{
    QImage image = NewImage(37, 14, Qt::white);
    QPainter painter(&image);
    painter.setPen(SkinPalette::FooterGlyph);
    // The box is drawn before smoothing is on, with the default one-pixel pen, so its edges stay
    // sharp; only the tick is antialiased.
    painter.drawRect(QRect(0, 2, 10, 10));
    Antialiased(painter);
    painter.setPen(RoundPen(SkinPalette::FooterGlyph, 1.5));
    painter.drawPolyline(QPolygonF({QPointF(2.6, 7.2), QPointF(4.7, 9.2), QPointF(8.6, 4.6)}));
    DrawLabel(painter, QRectF(13, 0, 24, 14), Qt::AlignLeft, QStringLiteral("全选"), FFonts.Label(12),
              SkinPalette::FooterText);
    return image;
}

QImage TSkinArtwork::InvertSelection() const
{
    QImage image = NewImage(40, 14, Qt::white);
    QPainter painter(&image);
    // A two by two grid with one diagonal filled: the choice turned over.
    const QColor ink = SkinPalette::FooterGlyph;
    painter.setPen(ink);
    painter.setBrush(Qt::NoBrush);
    // A one-pixel outline of QRect(0, 2, 10, 10) covers columns 0 to 10 and rows 2 to 12. The
    // fills inside use columns 1 to 9 and rows 3 to 11, split by the rules at row 7 and column 5.
    painter.drawRect(QRect(0, 2, 10, 10));
    painter.fillRect(QRect(1, 7, 9, 1), ink);
    painter.fillRect(QRect(5, 3, 1, 9), ink);
    painter.fillRect(QRect(1, 3, 4, 4), ink);
    painter.fillRect(QRect(6, 8, 4, 4), ink);
    DrawLabel(painter, QRectF(13, 0, 27, 14), Qt::AlignLeft, QStringLiteral("反选"), FFonts.Label(12),
              SkinPalette::FooterText);
    return image;
}

QImage TSkinArtwork::BatchDownload(const QString& managerLabel) const
{
    QImage image = NewImage(57, 14, Qt::white);
    QPainter painter(&image);
    Antialiased(painter);
    const QColor ink = SkinPalette::FooterGlyph;
    painter.setPen(QPen(ink, 1.5, Qt::SolidLine, Qt::FlatCap));
    // The arrow's shaft, head and base line sit in the 7 pixels left of the text.
    painter.drawLine(QPointF(3.5, 1.5), QPointF(3.5, 7));
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink);
    painter.drawPolygon(QPolygonF({QPointF(0.2, 6.2), QPointF(6.8, 6.2), QPointF(3.5, 9.8)}));
    painter.fillRect(QRect(0, 12, 7, 1), ink);
    const qreal textLeft = 9;
    // The label gets the 48 pixels right of the arrow. FittingLabel shrinks or condenses it there,
    // or throws when even size 9 is too wide.
    const QFont font = FittingLabel(FFonts, managerLabel, 12, image.width() - textLeft);
    DrawLabel(painter, QRectF(textLeft, 0, image.width() - textLeft, 14), Qt::AlignLeft, managerLabel, font,
              SkinPalette::FooterText);
    return image;
}

QImage TSkinArtwork::TileBackground(TTileType type) const
{
    // The three tile images differ only in size and stripe colour; the card is always 284 by 61
    // from the top-left.
    QSize size(284, 65);
    QColor stripe = SkinPalette::TileDefault;
    if (type == TTileType::Video) {
        size = QSize(284, 61);
        stripe = SkinPalette::TileVideo;
    } else if (type == TTileType::Music) {
        size = QSize(285, 70);
        stripe = SkinPalette::TileMusic;
    }
    QImage image = NewImage(size.width(), size.height(), Qt::white);
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, kTileWidth, kTileBarHeight), SkinPalette::TileBar);
    painter.fillRect(QRect(0, 0, kTileWidth, 1), SkinPalette::TileBarHighlight);
    // The right frame runs 37 pixels, from the bar's bottom to the card's last row; the bottom
    // rule is row 60.
    painter.fillRect(QRect(kTileWidth - 1, kTileBarHeight, 1, kTileCardHeight - kTileBarHeight),
                     SkinPalette::TileFrame);
    painter.fillRect(QRect(0, kTileCardHeight - 1, kTileWidth, 1), SkinPalette::TileFrame);
    // The stripe is painted last, so it covers the left ends of the bar, its highlight and the
    // bottom rule.
    painter.fillRect(QRect(0, 0, 4, kTileCardHeight), stripe);
    // The ground of the check box, which the tile puts at 264, 2 with its usual
    // 14-pixel indicator.
    painter.fillRect(QRect(264, 2, 14, 14), Qt::white);
    return image;
}

QImage TSkinArtwork::DownloadArrow() const
{
    QImage image = NewImage(19, 22, Qt::white);
    QPainter painter(&image);
    Antialiased(painter);
    const QColor ink = SkinPalette::DownloadArrow;
    painter.setPen(QPen(ink, 2.2, Qt::SolidLine, Qt::FlatCap));
    // The shaft runs down to row 11, with a head from row 10 to 15.6 overlapping it. Below lies an
    // open tray whose sides rise from row 18.5 to 14.5.
    painter.drawLine(QPointF(9.5, 3), QPointF(9.5, 11));
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink);
    painter.drawPolygon(QPolygonF({QPointF(4.2, 10), QPointF(14.8, 10), QPointF(9.5, 15.6)}));
    painter.setPen(RoundPen(ink, 1.8));
    painter.setBrush(Qt::NoBrush);
    painter.drawPolyline(QPolygonF({QPointF(2.5, 14.5), QPointF(2.5, 18.5), QPointF(16.5, 18.5),
                                    QPointF(16.5, 14.5)}));
    return image;
}

QImage TSkinArtwork::LoginForm() const
{
    // 433 by 364; the fill is overwritten, since the two gradients together cover the whole image.
    QImage image = NewImage(433, 364, SkinPalette::BandBottom);
    QPainter painter(&image);
    QLinearGradient body(0, kLoginBandHeight, 0, image.height());
    body.setColorAt(0, SkinPalette::BandTop);
    body.setColorAt(1, SkinPalette::BandBottom);
    painter.fillRect(QRect(0, kLoginBandHeight, image.width(), image.height() - kLoginBandHeight), body);
    QLinearGradient band(0, 0, 0, kLoginBandHeight);
    band.setColorAt(0, SkinPalette::LoginBandTop);
    band.setColorAt(1, SkinPalette::LoginBandBottom);
    painter.fillRect(QRect(0, 0, image.width(), kLoginBandHeight), band);
    // A two-pixel light blue rule just below the band, at rows 100 and 101.
    painter.fillRect(QRect(0, kLoginBandHeight, image.width(), 2), SkinPalette::LightBlue);

    Antialiased(painter);
    const QPainterPath word = WordMark(FFonts, 26, 200);
    const qreal markRadius = 17;
    const qreal gap = 12;
    // Mark and word are centred as a group. 2.4 lens radii hold the lens and the handle, which
    // reaches about 1.33 radii right of the lens centre. Example: with radius 17 the mark takes
    // 40.8 pixels, the gap 12, then the word's width.
    const qreal groupWidth = markRadius * 2.4 + gap + word.boundingRect().width();
    const qreal left = (image.width() - groupWidth) / 2;
    DrawMark(painter, QPointF(left + markRadius, 40), markRadius, Qt::white);
    FillTextPath(painter, word, QPointF(left + markRadius * 2.4 + gap, 30), Qt::white, 1.0);
    DrawLabel(painter, QRectF(0, 70, image.width(), 16), Qt::AlignHCenter,
              QStringLiteral("Kestavo 资源搜索客户端"), FFonts.Label(13), SkinPalette::LoginSubtitle);

    // The edit boxes have no label controls: their labels are part of the picture.
    const QFont labelFont = FFonts.Label(15, QFont::Bold);
    // Each label ends 12 pixels left of its edit box and is centred on that box's height, so it
    // lines up with the edit placed there.
    const qreal labelRight = kLoginNameEdit.left() - 12;
    DrawLabel(painter, QRectF(0, kLoginNameEdit.top(), labelRight, kLoginNameEdit.height()), Qt::AlignRight,
              QStringLiteral("用户名"), labelFont, Qt::white);
    DrawLabel(painter, QRectF(0, kLoginPasswordEdit.top(), labelRight, kLoginPasswordEdit.height()),
              Qt::AlignRight, QStringLiteral("密　码"), labelFont, Qt::white);

    // A borderless dialog needs an edge of its own against whatever lies behind it.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QColor(0, 0, 0, 70));
    painter.setBrush(Qt::NoBrush);
    // Shrinking by one keeps the outline inside the image, since drawRect of a QRect covers its
    // size plus the pen width.
    painter.drawRect(image.rect().adjusted(0, 0, -1, -1));
    return image;
}

QImage TSkinArtwork::LoginButton() const
{
    // Painted on its own spot of a fresh LoginForm, so the antialiased corners blend into the
    // form's pixels there.
    QImage image = LoginForm().copy(kLoginButtonOnForm);
    QPainter painter(&image);
    Antialiased(painter);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    // The fill is inset half a pixel, so the 99 by 37 rounded rectangle stays inside the 100 by 38
    // cut-out.
    painter.drawRoundedRect(QRectF(0.5, 0.5, 99, 37), 4, 4);
    CentreTextPath(painter, QStringLiteral("登  录"), FFonts.Artwork(16), QPointF(50, 19),
                   SkinPalette::BandBottom, 0.45);
    return image;
}

QImage TSkinArtwork::RegisterButton() const
{
    QImage image = LoginForm().copy(kRegisterButtonOnForm);
    QPainter painter(&image);
    Antialiased(painter);
    QColor fill(Qt::white);
    // A faint white wash inside a white outline sets this button apart from the solid white login
    // button.
    fill.setAlphaF(0.12);
    painter.setPen(QPen(Qt::white, 1.4));
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(1, 1, 98, 36), 4, 4);
    CentreTextPath(painter, QStringLiteral("注  册"), FFonts.Artwork(16), QPointF(50, 19), Qt::white, 0.45);
    return image;
}

QImage TSkinArtwork::LoginCloseGlyph() const
{
    // The close glyph lies on the form's top band, so it copies those pixels; each of its two
    // lines spans 8 pixels across and 8 down.
    QImage image = LoginForm().copy(kCloseOnLoginForm);
    QPainter painter(&image);
    Antialiased(painter);
    painter.setPen(QPen(SkinPalette::LoginClose, 1.7, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(QPointF(2.5, 4), QPointF(10.5, 12));
    painter.drawLine(QPointF(10.5, 4), QPointF(2.5, 12));
    return image;
}
