// The skin images embedded into the program: every one is there under its name, decodes,
// has the size the windows place it at, and shows the look the windows rely on.
#include "platform/Resources.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QSize>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace {

// The width and height in pixels that an embedded image must decode to.
struct TSkinSize {
    const char* Name;
    int Width;
    int Height;
};

// The first test below checks every name here for presence, decoding and size.
const TSkinSize kSkinSizes[] = {
    // main window
    {"TopPanelBG", 950, 86},
    {"LeftPanelBG", 697, 523},
    {"RightPanelBG", 253, 564},
    {"MinButtonPanelBG", 14, 15},
    {"MaxButtonPanelBG", 14, 15},
    {"CloseButtonPanelBG", 14, 15},
    {"SearchButtonPanelBG", 74, 30},
    {"LogoPanelBG", 190, 87},
    {"1psd_21", 697, 41},
    {"1psd_03_03", 39, 52},
    {"1psd_03_05", 39, 52},
    {"1psd_03_07", 39, 52},
    {"1psd_03_09", 39, 52},
    {"1psd_03_03_2", 39, 52},
    {"1psd_03_05_2", 39, 52},
    {"1psd_03_07_2", 39, 52},
    {"1psd_03_09_2", 39, 52},
    {"1psd_16", 37, 14},
    {"1psd_17", 40, 14},
    {"1psd_18", 57, 14},
    // result tiles
    {"1psd_01", 284, 65},
    {"1psd_02", 284, 61},
    {"1psd_03", 285, 70},
    {"1psd_41", 19, 22},
    // login dialog
    {"LoginForm", 433, 364},
    {"Login", 100, 38},
    {"Register", 100, 38},
    {"CloseButtonPanelBG2", 13, 16},
};

// Decodes the named resource as PNG. A missing resource or bad data yields a null image, which the
// size test catches with isNull.
QImage Skin(const std::string& name)
{
    const auto data = FindResourceData(name);
    QImage image;
    if (!data.empty()) image.loadFromData(data.data(), int(data.size()), "PNG");
    // Non-premultiplied ARGB32 makes pixel() carry alpha and leaves colour channels unscaled by
    // it, so half-transparent white still reads 255,255,255.
    return image.convertToFormat(QImage::Format_ARGB32);
}

QColor At(const QImage& image, int x, int y) { return QColor::fromRgba(image.pixel(x, y)); }

// Relative luminance as the contrast formula for text defines it.
double Luminance(const QColor& colour)
{
    auto linear = [](double channel) {
        channel /= 255;
        // Values at or below 0.03928 are scaled linearly and the rest raised to the power 2.4.
        // Channel 255 maps to 1.0 and 0 maps to 0.
        return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.red()) + 0.7152 * linear(colour.green()) + 0.0722 * linear(colour.blue());
}

// White's luminance is 1, so this is (1 + 0.05) / (L + 0.05). Black gives 21, and a ratio of at
// least 7 needs L at or below 0.1.
double ContrastWithWhite(const QColor& colour) { return 1.05 / (Luminance(colour) + 0.05); }

// Visits every pixel row by row. A null image counts 0.
int CountPixels(const QImage& image, const std::function<bool(const QColor&)>& matches)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (matches(At(image, x, y))) ++count;
    return count;
}

bool IsNeutral(const QColor& colour)
{
    // Exact equality, so a tint of a single unit fails.
    return colour.red() == colour.green() && colour.green() == colour.blue();
}

bool IsLightBlue(const QColor& colour)
{
    // Within 20 of each channel of 73,182,253, the colour the search button is checked to have at
    // 6,15.
    return std::abs(colour.red() - 73) <= 20 && std::abs(colour.green() - 182) <= 20 &&
           std::abs(colour.blue() - 253) <= 20;
}

// Only red and blue are compared. For example, 73,182,253 passes since 253 exceeds 133, while no
// grey ever does.
bool IsBlue(const QColor& colour) { return colour.blue() > colour.red() + 60; }

// Light ink: white or the anti-aliased edge of a white stroke on any of the grounds.
bool IsNearWhite(const QColor& colour)
{
    // All three channels must be above 200.
    return colour.red() > 200 && colour.green() > 200 && colour.blue() > 200;
}

} // namespace

TEST(SkinImages, EveryImageIsEmbeddedDecodesAndHasItsSize) {
    for (const TSkinSize& skin : kSkinSizes) {
        SCOPED_TRACE(skin.Name);
        // ASSERT stops the whole test at the first missing image, and SCOPED_TRACE names which
        // one.
        ASSERT_FALSE(FindResourceData(skin.Name).empty());
        const QImage image = Skin(skin.Name);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(skin.Width, skin.Height));
    }
}

TEST(SkinImages, WindowImagesShowTheirColours) {
    const QImage top = Skin("TopPanelBG");
    // Every pixel of the band must pass IsBlue.
    EXPECT_EQ(CountPixels(top, IsBlue), top.width() * top.height()) << "the top band is blue throughout";

    const QImage left = Skin("LeftPanelBG");
    // Column 348 is the middle of the 697-pixel width. Row 0 must be blue and row 200 pure white.
    EXPECT_TRUE(IsBlue(At(left, 348, 0))) << "a light-blue line along the top edge";
    EXPECT_EQ(At(left, 348, 200), QColor(Qt::white));

    const QImage right = Skin("RightPanelBG");
    // Every pixel of the right panel is exactly 90,90,90.
    EXPECT_EQ(CountPixels(right, [](const QColor& c) { return c == QColor(90, 90, 90); }),
              right.width() * right.height());

    const QImage search = Skin("SearchButtonPanelBG");
    EXPECT_EQ(At(search, 6, 15), QColor(73, 182, 253));
    EXPECT_GT(CountPixels(search, [](const QColor& c) { return c == QColor(Qt::white); }), 20) << "the word Go";

    // The title glyphs are white marks on the band they are painted over.
    for (const char* glyph : {"MinButtonPanelBG", "MaxButtonPanelBG", "CloseButtonPanelBG"}) {
        SCOPED_TRACE(glyph);
        const QImage image = Skin(glyph);
        EXPECT_TRUE(IsBlue(At(image, 0, 0)));
        // Corner 0,0 shows the blue band, and more than 8 near-white pixels form the glyph.
        EXPECT_GT(CountPixels(image, IsNearWhite), 8);
    }
}

TEST(SkinImages, LogoIsWhiteArtworkOnATransparentGround) {
    const QImage logo = Skin("LogoPanelBG");
    // The bottom-left and top-right corners of the 190 by 87 image are fully transparent.
    EXPECT_EQ(At(logo, 0, 86).alpha(), 0);
    EXPECT_EQ(At(logo, 189, 0).alpha(), 0);
    const int inked = CountPixels(logo, [](const QColor& c) { return c.alpha() > 0; });
    const int whiteInk = CountPixels(logo, [](const QColor& c) {
        return c.alpha() > 0 && c.red() == 255 && c.green() == 255 && c.blue() == 255;
    });
    // More than a twentieth of the pixels have some alpha. With integer division, 190 times 87
    // over 20 is 826.
    EXPECT_GT(inked, logo.width() * logo.height() / 20);
    // Every pixel with any alpha is pure white. The unpremultiplied format keeps edge pixels at
    // 255 despite their partial alpha.
    EXPECT_EQ(whiteInk, inked);
}

TEST(SkinImages, CategoryButtonsAreGreyAndTheirChosenVersionsBlue) {
    for (const char* name : {"1psd_03_03", "1psd_03_05", "1psd_03_07", "1psd_03_09"}) {
        SCOPED_TRACE(name);
        const QImage normal = Skin(name);
        // The chosen version's name is the normal one with _2 appended, as listed in the size
        // table.
        const QImage chosen = Skin(std::string(name) + "_2");
        // The normal button may have no tinted pixel at all.
        EXPECT_EQ(CountPixels(normal, [](const QColor& c) { return !IsNeutral(c); }), 0);
        // Red above 150 on a neutral pixel means light grey, and more than 40 such pixels form the
        // icon.
        EXPECT_GT(CountPixels(normal, [](const QColor& c) { return c.red() > 150; }), 40) << "a light grey icon";
        EXPECT_GT(CountPixels(chosen, IsLightBlue), 40);
        // Both stand on the category side's own grey.
        EXPECT_EQ(At(normal, 0, 0), QColor(90, 90, 90));
        // Checked at opposite corners: top-left of the normal image and bottom-right of the chosen
        // 39 by 52 image.
        EXPECT_EQ(At(chosen, 38, 51), QColor(90, 90, 90));
    }
}

TEST(SkinImages, FooterGlyphsAreGreyOnWhite) {
    for (const char* name : {"1psd_16", "1psd_17", "1psd_18"}) {
        SCOPED_TRACE(name);
        const QImage image = Skin(name);
        // The top-right corner of each glyph is pure white.
        EXPECT_EQ(At(image, image.width() - 1, 0), QColor(Qt::white));
        EXPECT_EQ(CountPixels(image, [](const QColor& c) { return !IsNeutral(c); }), 0);
        // Neutral pixels with red below 160 are the grey marks, and more than 20 are needed.
        EXPECT_GT(CountPixels(image, [](const QColor& c) { return c.red() < 160; }), 20);
    }
}

// On Linux the batch button names aMule; the Windows build carries its own picture.
TEST(SkinImages, BatchDownloadImageIsThePlatformsOwn) {
    // The macro gives the path of the Windows picture's file, which must open.
    QFile windowsFile(TALLOWFEN_WINDOWS_BATCH_DOWNLOAD_IMAGE);
    ASSERT_TRUE(windowsFile.open(QIODevice::ReadOnly));
    const QByteArray windowsBytes = windowsFile.readAll();
    const auto embedded = FindResourceData("1psd_18");
    // Wraps the embedded bytes for a byte-for-byte comparison with the file.
    const QByteArray embeddedBytes(reinterpret_cast<const char*>(embedded.data()), qsizetype(embedded.size()));
#ifdef _WIN32
    EXPECT_EQ(embeddedBytes, windowsBytes);
#else
    EXPECT_NE(embeddedBytes, windowsBytes);
#endif
    QImage windowsImage;
    // On either platform the Windows picture must itself decode at 57 by 14, the size listed for
    // 1psd_18.
    ASSERT_TRUE(windowsImage.loadFromData(windowsBytes, "PNG"));
    EXPECT_EQ(windowsImage.size(), QSize(57, 14));
}

TEST(SkinImages, TilesCarryWhiteCaptionsAboveALightBody) {
    struct TTile {
        const char* Name;
        int StripeChannel; // 0 red, 1 green, 2 blue: the colour the type is known by
    };
    // Each tile is known by one dominant channel: blue for 1psd_01, green for 1psd_02, red for
    // 1psd_03.
    for (const TTile& tile : {TTile{"1psd_01", 2}, TTile{"1psd_02", 1}, TTile{"1psd_03", 0}}) {
        SCOPED_TRACE(tile.Name);
        const QImage image = Skin(tile.Name);
        // The caption label spans 10 to 264 across the top strip (rows 4 to 20).
        for (const int x : {12, 130, 260})
            for (const int y : {4, 12, 20})
                EXPECT_GE(ContrastWithWhite(At(image, x, y)), 7.0) << x << "," << y;
        // The size and status labels sit on the bottom strip from row 29.
        for (const int x : {12, 130, 250})
            for (const int y : {29, 37, 45}) EXPECT_EQ(At(image, x, y), QColor(Qt::white)) << x << "," << y;
        // Column 1 at row 40 lies in the stripe. Its chosen channel must beat each of the other
        // two by more than 40.
        const QColor stripe = At(image, 1, 40);
        const int channels[] = {stripe.red(), stripe.green(), stripe.blue()};
        for (int channel = 0; channel < 3; ++channel) {
            if (channel == tile.StripeChannel) continue;
            EXPECT_GT(channels[tile.StripeChannel], channels[channel] + 40) << "channel " << channel;
        }
    }
    const QImage arrow = Skin("1psd_41");
    // The small arrow needs more than 30 blue pixels.
    EXPECT_GT(CountPixels(arrow, IsBlue), 30);
}

TEST(SkinImages, LoginBackgroundHasADarkBandAndLabelsBesideTheEditBoxes) {
    const QImage form = Skin("LoginForm");
    // Luminance below 0.05 gives a contrast with white above 10.5, so row 50 lies in a dark band.
    EXPECT_LT(Luminance(At(form, 20, 50)), 0.05);
    EXPECT_TRUE(IsBlue(At(form, 20, 300)));
    // The user-name box spans rows 125 to 160 and the password box 181 to 216, both from
    // column 106: their labels are white ink to the left, within those rows.
    auto whiteInk = [&form](int top, int bottom) {
        // The strip spans columns 20 to 105, ending just before the edit boxes at column 106, over
        // the given rows.
        return CountPixels(form.copy(20, top, 86, bottom - top), IsNearWhite);
    };
    EXPECT_GT(whiteInk(125, 160), 40);
    EXPECT_GT(whiteInk(181, 216), 40);
    // Rows 160 to 180, between the two boxes, hold no white ink.
    EXPECT_EQ(whiteInk(160, 181), 0);
    // The box's pixel at 200,142 equals the ground at 20,142 on the same row.
    EXPECT_EQ(At(form, 200, 142), At(form, 20, 142)) << "nothing drawn under the edit box";

    const QImage login = Skin("Login");
    EXPECT_EQ(At(login, 10, 19), QColor(Qt::white));
    const QImage close = Skin("CloseButtonPanelBG2");
    // The cross stands on a dark corner, and more than 8 pixels with red above 150 draw it.
    EXPECT_LT(Luminance(At(close, 0, 0)), 0.05);
    EXPECT_GT(CountPixels(close, [](const QColor& c) { return c.red() > 150; }), 8) << "a light cross";
}
