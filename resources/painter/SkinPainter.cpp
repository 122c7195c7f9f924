// Draws the skin images of the windows and writes them as PNG files:
//   tallowfen-skin-painter OUTPUT_FOLDER [--preview FOLDER] [--font FILE]
// The output is committed (resources/skins); the painter runs only when the artwork changes.
#include "SkinArtwork.h"
#include "SkinFonts.h"
#include "SkinPreview.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStringList>

#include <cstdio>
#include <exception>
#include <stdexcept>

namespace {

// Used when no --font is given; TSkinFonts throws when this file cannot be loaded.
const char* const kDefaultFont = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

struct TOptions {
    QString Output;
    QString Preview;
    QString Font = QString::fromUtf8(kDefaultFont);
};

// Starts at index 1 to skip the program name. A flag with no value after it fails hasValue, starts
// with "--", and so reaches the throw, as does a second folder name.
TOptions ParseOptions(const QStringList& arguments)
{
    TOptions options;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (argument == QStringLiteral("--preview") && hasValue) options.Preview = arguments[++i];
        else if (argument == QStringLiteral("--font") && hasValue) options.Font = arguments[++i];
        else if (options.Output.isEmpty() && !argument.startsWith(QStringLiteral("--"))) options.Output = argument;
        else throw std::invalid_argument("Unexpected argument " + argument.toStdString());
    }
    if (options.Output.isEmpty()) throw std::invalid_argument("No output folder given");
    return options;
}

// Conversion to ARGB32 gives every format a comparable alpha; formats without alpha come out fully
// opaque. The scan stops at the first pixel that is not opaque.
bool HasTransparency(const QImage& image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(argb.pixel(x, y)) != 255) return true;
    return false;
}

// Images without a transparent pixel are stored without an alpha channel.
void Save(const QImage& image, const QString& path)
{
    // mkpath creates every missing parent folder, so skin paths with subfolders work, and it
    // succeeds when the folder already exists.
    if (!QDir().mkpath(QFileInfo(path).path()))
        throw std::runtime_error("Cannot create the folder of " + path.toStdString());
    const QImage stored = HasTransparency(image) ? image.convertToFormat(QImage::Format_ARGB32)
                                                 : image.convertToFormat(QImage::Format_RGB888);
    if (!stored.save(path, "PNG")) throw std::runtime_error("Cannot write " + path.toStdString());
    // Prints the size of the image as drawn, before any format conversion.
    std::printf("%s %dx%d\n", qPrintable(path), image.width(), image.height());
}

} // namespace

int main(int argc, char** argv)
{
    // Fonts need a GUI application, but no display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    try {
        const TOptions options = ParseOptions(application.arguments());
        const TSkinFonts fonts(options.Font);
        const TSkinArtwork artwork(fonts);
        // Keeps each skin by its path so the previews can fetch the images by name.
        TSkinImages byName;
        for (const TSkinImage& skin : artwork.All()) {
            Save(skin.Image, QDir(options.Output).filePath(skin.Path + QStringLiteral(".png")));
            byName.emplace(skin.Path, skin.Image);
        }
        // The previews are drawn only after every skin has been written; a missing name there
        // throws, and the skins already saved remain.
        if (!options.Preview.isEmpty()) {
            const QDir preview(options.Preview);
            Save(MainWindowPreview(byName, fonts), preview.filePath(QStringLiteral("main-window.png")));
            Save(LoginDialogPreview(byName, fonts), preview.filePath(QStringLiteral("login-dialog.png")));
            Save(SmallImagesSheet(byName, 6), preview.filePath(QStringLiteral("small-images.png")));
        }
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tallowfen-skin-painter: %s\n", error.what());
        return 1;
    }
}
