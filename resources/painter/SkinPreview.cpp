/*
 * Composes preview images from the drawn skins: the main window with sample result tiles and
 * footer, the login dialog, and a sheet of the small images enlarged. Every skin is looked up by
 * its path name, and a missing name throws, which main reports. Edit boxes, check boxes and texts
 * are painted directly at the fixed pixel positions where the windows place their widgets. Callers
 * pass the finished name map, so the previews must run after all skins are drawn.
 */
#include "SkinPreview.h"

#include "SkinFonts.h"

#include <QFontMetrics>
#include <QPainter>

#include <stdexcept>
#include <vector>

namespace {

// Throws std::runtime_error naming the missing image, so a renamed skin fails loudly instead of
// leaving a gap in a preview.
const QImage& Named(const TSkinImages& images, const char* name)
{
    const auto found = images.find(QString::fromUtf8(name));
    if (found == images.end()) throw std::runtime_error(std::string("No skin image ") + name);
    return found->second;
}

// The border rectangle is shrunk by one pixel because a one-pixel pen around a rect covers width
// plus one; this keeps the line inside the box. Text is inset 6 pixels on each side and centred
// vertically.
void EditBox(QPainter& painter, const QRect& box, const QString& text, const QFont& font)
{
    painter.fillRect(box, Qt::white);
    painter.setPen(QColor(170, 176, 186));
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    painter.setPen(Qt::black);
    painter.setFont(font);
    painter.drawText(box.adjusted(6, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
}

// The 13-pixel outline drawn with a one-pixel pen covers the same 14 by 14 pixels as the white
// fill. Anti-aliasing is enabled only for the tick and turned off again because the painter
// belongs to the caller and its later fills should stay on whole pixels.
void CheckBox(QPainter& painter, const QPoint& at, bool checked)
{
    painter.fillRect(QRect(at, QSize(14, 14)), Qt::white);
    painter.setPen(QColor(120, 120, 120));
    painter.drawRect(QRect(at, QSize(13, 13)));
    if (!checked) return;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(30, 30, 30), 1.6));
    painter.drawPolyline(QPolygonF({QPointF(at) + QPointF(3, 6.5), QPointF(at) + QPointF(5.5, 9),
                                    QPointF(at) + QPointF(10, 3.5)}));
    painter.setRenderHint(QPainter::Antialiasing, false);
}

struct TTileSample {
    const char* Background;
    const char* Caption;
    const char* Size;
    const char* Status;
    bool Checked;
};

// Save, translate and restore make every coordinate relative to the tile's top left corner, and
// the 284 by 65 clip keeps the caption and check box from spilling into neighbouring tiles.
void Tile(QPainter& painter, const TSkinImages& images, const QPoint& at, const TTileSample& sample,
          const TSkinFonts& fonts)
{
    painter.save();
    painter.translate(at);
    painter.setClipRect(QRect(0, 0, 284, 65));
    painter.fillRect(QRect(0, 0, 284, 65), Qt::white);
    painter.drawImage(0, 0, Named(images, sample.Background));
    painter.drawImage(262, 24, Named(images, "1psd_41"));
    const QFont font = fonts.Label(12);
    painter.setFont(font);
    painter.setPen(Qt::white);
    // Elided to 254 pixels so the caption, starting at x 10, ends at x 264, where the check box
    // begins.
    const QString caption = QFontMetrics(font).elidedText(QString::fromUtf8(sample.Caption), Qt::ElideRight, 254);
    painter.drawText(QRect(10, 4, 254, 16), Qt::AlignLeft | Qt::AlignVCenter, caption);
    CheckBox(painter, QPoint(264, 2), sample.Checked);
    painter.setPen(Qt::black);
    const QString size = QString::fromUtf8(sample.Size);
    // Adding the ascent to y 29 puts the top of the text, not its baseline, at y 29.
    painter.drawText(QPoint(10, 29 + QFontMetrics(font).ascent()), size);
    // The status starts 5 pixels after the size text's advance; an empty status draws nothing.
    painter.drawText(QPoint(10 + QFontMetrics(font).horizontalAdvance(size) + 5, 29 + QFontMetrics(font).ascent()),
                     QString::fromUtf8(sample.Status));
    painter.restore();
}

} // namespace

QImage MainWindowPreview(const TSkinImages& images, const TSkinFonts& fonts)
{
    // The grey fill shows through wherever no skin image or painted area covers the window.
    QImage window(950, 650, QImage::Format_ARGB32_Premultiplied);
    window.fill(QColor(240, 240, 240));
    QPainter painter(&window);
    painter.drawImage(0, 0, Named(images, "TopPanelBG"));
    painter.drawImage(0, 86, Named(images, "LeftPanelBG"));
    painter.drawImage(698, 86, Named(images, "RightPanelBG"));
    painter.drawImage(876, 6, Named(images, "MinButtonPanelBG"));
    painter.drawImage(903, 6, Named(images, "MaxButtonPanelBG"));
    painter.drawImage(930, 6, Named(images, "CloseButtonPanelBG"));
    painter.drawImage(576, 45, Named(images, "SearchButtonPanelBG"));
    painter.drawImage(738, 35, Named(images, "LogoPanelBG"));
    painter.fillRect(QRect(0, 609, 697, 41), Qt::white);

    EditBox(painter, QRect(35, 45, 536, 30), QString::fromUtf8("纪录片 自然"), fonts.Label(15));

    const char* normal[] = {"1psd_03_03", "1psd_03_05", "1psd_03_07", "1psd_03_09"};
    const char* chosen[] = {"1psd_03_03_2", "1psd_03_05_2", "1psd_03_07_2", "1psd_03_09_2"};
    const int buttonLefts[] = {17, 78, 139, 200};
    // Only the second button, index 1, uses its chosen image; the lefts step by 61 pixels from the
    // right panel's edge at x 697.
    for (int i = 0; i < 4; ++i)
        painter.drawImage(697 + buttonLefts[i], 86 + 36, Named(images, i == 1 ? chosen[i] : normal[i]));

    const QPoint scrollBox(22, 86 + 20);
    const std::vector<TTileSample> samples = {
        {"1psd_02", "蓝色星球 第二季 Blue.Planet.II.2017.1080p.mkv", "4.37 GB", "", true},
        {"1psd_03", "自然之声 森林与溪流 Nature.Sounds.flac", "312.5 MB", "", false},
        {"1psd_01", "纪录片合集 第1季", "1.20 GB", "", false},
        {"1psd_02", "地球脉动 Planet.Earth.S01E03.Fresh.Water.rmvb", "618.0 MB", "正在获取下载地址……", true},
        {"1psd_01", "野生动物摄影技巧.pdf", "25.3 MB", "", false},
        {"1psd_03", "鸟鸣 清晨 Birdsong.mp3", "8.1 MB", "已添加到下载", false},
    };
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Even indices go in the left column and odd ones in the right, with rows 65 pixels apart:
        // for i = 3, the offset is (314, 10 + 65) and the tile lands at (336, 181).
        const QPoint at = scrollBox + QPoint(i % 2 == 0 ? 5 : 314, 10 + 65 * int(i / 2));
        Tile(painter, images, at, samples[i], fonts);
    }

    const QPoint footer(0, 86 + 482);
    painter.setFont(fonts.Label(12));
    painter.setPen(Qt::black);
    painter.drawText(footer + QPoint(26, 8 + QFontMetrics(fonts.Label(12)).ascent()),
                     QString::fromUtf8("共搜索到128个资源"));
    painter.drawImage(footer + QPoint(536, 10), Named(images, "1psd_16"));
    painter.drawImage(footer + QPoint(577, 10), Named(images, "1psd_17"));
    painter.drawImage(footer + QPoint(623, 10), Named(images, "1psd_18"));

    painter.setPen(QColor(200, 200, 200));
    painter.drawText(QPoint(697 + 112, 609 + 24 + 2), QString::fromUtf8("当前版本：1.0.0.1"));
    return window;
}

QImage LoginDialogPreview(const TSkinImages& images, const TSkinFonts& fonts)
{
    QImage dialog(433, 364, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&dialog);
    painter.drawImage(0, 0, Named(images, "LoginForm"));
    painter.drawImage(409, 5, Named(images, "CloseButtonPanelBG2"));
    EditBox(painter, QRect(106, 125, 265, 35), QStringLiteral("demo"), fonts.Label(18));
    EditBox(painter, QRect(106, 181, 265, 35), QStringLiteral("*******"), fonts.Label(18));
    CheckBox(painter, QPoint(106, 234), true);
    painter.setFont(fonts.Label(12));
    painter.setPen(Qt::white);
    painter.drawText(QPoint(106 + 17, 232 + 13), QString::fromUtf8("记住密码"));
    painter.drawText(QPoint(256, 233 + 12), QString::fromUtf8("忘记密码？"));
    painter.drawImage(104, 269, Named(images, "Login"));
    painter.drawImage(248, 270, Named(images, "Register"));
    return dialog;
}

// Only images at most 120 by 90 are placed. Each one is scaled by scale, and rows wrap before 1200
// pixels. The tracked width includes the gap after the last image, which leaves a right margin
// equal to the gap. With no small images the width stays 0.
QImage SmallImagesSheet(const TSkinImages& images, int scale)
{
    // Rows no wider than a screen, on a loud ground that shows every transparent pixel.
    const int maximumWidth = 1200;
    const int gap = 8;
    std::vector<std::pair<QPoint, QImage>> placed;
    QPoint next(gap, gap);
    int rowHeight = 0;
    int width = 0;
    for (const auto& [name, image] : images) {
        if (image.width() > 120 || image.height() > 90) continue;
        const QSize size = image.size() * scale;
        // A row wraps only when it already holds an image, so one image wider than the limit still
        // gets a row of its own. For example, at x 1100 a 120-wide image needs 1100 + 120 + 8 =
        // 1228 > 1200 and moves to the next row.
        if (next.x() + size.width() + gap > maximumWidth && next.x() > gap) {
            next = QPoint(gap, next.y() + rowHeight + gap);
            rowHeight = 0;
        }
        placed.emplace_back(next, image);
        next.rx() += size.width() + gap;
        width = std::max(width, next.x());
        rowHeight = std::max(rowHeight, size.height());
    }
    QImage sheet(width, next.y() + rowHeight + gap, QImage::Format_ARGB32_Premultiplied);
    // A magenta ground makes every transparent or half-transparent pixel visible.
    sheet.fill(QColor(255, 0, 255));
    QPainter painter(&sheet);
    // The painter has no smooth-transform hint, so scaling is nearest-neighbour and each source
    // pixel becomes a scale by scale block.
    for (const auto& [at, image] : placed) painter.drawImage(QRect(at, image.size() * scale), image);
    return sheet;
}
