#pragma once
// The result tile: a 284 x 65 panel with a background coloured by the result's file
// type, the title in white on the top strip with a check box at its right end, the
// size and status texts on the bottom strip and a download arrow at the bottom right.
#include "search/UnitTypeDefs.h"

#include <QPixmap>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QPainter;

// Raised by the download button with the tile and the tile's current ed2k link.
using TOnDownloadClick = std::function<void(QObject* Sender, const QString& EMuleAddr)>;

class TRPartControl : public QWidget {
    Q_OBJECT

public:
    explicit TRPartControl(QWidget* AOwner = nullptr);

    // The title: shown (cut at a word end with "..." when wider than its label) and
    // given whole as the hint of the top strip.
    const QString& RCaption() const { return FRCaption; }
    void SetRCaption(const QString& value);
    // The size text; the status text follows 5 pixels right of it.
    const QString& RSize() const { return FRSize; }
    void SetRSize(const QString& value);
    const QString& RStatus() const { return FRStatus; }
    void SetRStatus(const QString& value);
    const QString& EMuleAddr() const { return FEMuleAddr; }
    void SetEMuleAddr(const QString& value) { FEMuleAddr = value; }
    bool RChecked() const;
    void SetRChecked(bool value);
    // A random number from 0 to 4, from a generator seeded by the clock at each read.
    std::int32_t RandomRGBIndex() const;
    // Stores the text and classifies it; a video or music extension switches the
    // background. Classifying never goes back to RFTDefault.
    const QString& RExt() const { return FRExt; }
    void SetRExt(const QString& value);
    TRFileType RFileType() const { return FRFileType; }
    // The record shown. The tile does not keep it alive: empty once the result list
    // and every worker have let it go.
    TSearchObjRef RData() const { return FRData.lock(); }
    void SetRData(const TSearchObjRef& value) { FRData = value; }
    const QString& RSearchUrl() const { return FRSearchUrl; }
    void SetRSearchUrl(const QString& value) { FRSearchUrl = value; }
    // Whether the tile passes the list's current category filter.
    bool FilterStatus() const { return FFilterStatus; }
    void SetFilterStatus(bool value) { FFilterStatus = value; }
    // Empty (detached) while a fetch for this tile is pending: clicks are then ignored.
    const TOnDownloadClick& OnDownLoadClick() const { return FOnDownLoadClick; }
    void SetOnDownLoadClick(TOnDownloadClick value) { FOnDownLoadClick = std::move(value); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    // The panel's own face, the background at (0, 0), and the download arrow just
    // left of the button area, on the line between the strips.
    virtual void Paint(QPainter& painter);

private:
    void DownLoadBtnClick();
    // The strips follow the tile's size as docked panels do.
    void AlignChildren();
    void FitLabels();
    void FitCaption();
    void FitSizeAndStatus();

    QString FEMuleAddr;
    QString FRCaption;
    QString FRStatus;
    QString FRSize;
    QLabel* RCaptionLabel = nullptr;
    QLabel* RSizeLabel = nullptr;
    QLabel* RStatusLabel = nullptr;
    QCheckBox* FCheckBox = nullptr;
    QWidget* FTopPanel = nullptr;
    QWidget* FTopRightPanel = nullptr;
    QWidget* FTopPanelBottom = nullptr;
    QWidget* FBottomPanel = nullptr;
    QWidget* FBottomRightPanel = nullptr;
    QPixmap FBGBitmap;
    QPixmap FDownLoadBtnBitmap;
    QString FRExt;
    TOnDownloadClick FOnDownLoadClick;
    TRFileType FRFileType = RFTDefault;
    std::weak_ptr<TSearchObj> FRData;
    QString FRSearchUrl;
    bool FFilterStatus = false;
};

// The tile the result list creates: hidden until the list's layout shows it, and
// passing the filter until a category button says otherwise.
class TRPartLayoutGroup : public TRPartControl {
    Q_OBJECT

public:
    explicit TRPartLayoutGroup(QWidget* AOwner = nullptr);
};
