#pragma once
// Draws every skin image of the main window, the result tiles and the login dialog at
// its exact pixel size.
#include <QImage>
#include <QString>

#include <vector>

class TSkinFonts;

// One image to write: its path below the skin folder, without ".png".
struct TSkinImage {
    QString Path;
    QImage Image;
};

class TSkinArtwork {
public:
    explicit TSkinArtwork(const TSkinFonts& fonts);

    // Every image in the order the windows create them, then the Windows variants.
    std::vector<TSkinImage> All() const;

    // Main window.
    QImage TopPanel() const;
    QImage LeftPanel() const;
    QImage RightPanel() const;
    QImage MinimiseGlyph() const;
    QImage MaximiseGlyph() const;
    QImage CloseGlyph() const;
    QImage SearchButton() const;
    QImage Logo() const;
    QImage BottomPanel() const;
    enum class TCategory { All, Video, Music, Others };
    QImage CategoryButton(TCategory category, bool chosen) const;
    QImage SelectAll() const;
    QImage InvertSelection() const;
    // The footer's batch download names the download manager the links go to.
    QImage BatchDownload(const QString& managerLabel) const;

    // Result tiles.
    enum class TTileType { Default, Video, Music };
    QImage TileBackground(TTileType type) const;
    QImage DownloadArrow() const;

    // Login dialog.
    QImage LoginForm() const;
    QImage LoginButton() const;
    QImage RegisterButton() const;
    QImage LoginCloseGlyph() const;

private:
    const TSkinFonts& FFonts;
};
