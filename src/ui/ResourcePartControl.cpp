#include "ui/ResourcePartControl.h"

#include "search/ConstsDefs.h"
#include "ui/SkinBitmaps.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBoundaryFinder>

#include <chrono>
#include <map>
#include <random>
#include <string_view>
#include <vector>

namespace {

constexpr int TileWidth = 284;
constexpr int TileHeight = 65;
constexpr int BottomStripHeight = 41;   // a panel's default height
constexpr int RightAreaWidth = 20;
constexpr int TextLeft = 10;
constexpr int CaptionTop = 4;
constexpr int BottomTextTop = 5;
constexpr int StatusGap = 5;

// Every tile draws the same four pictures: each is decoded once per process and
// shared by all tiles (QPixmap copies share their pixels). The map itself is never
// destroyed: the application object empties it when it goes, which may be after
// the statics of this file are gone.
std::map<std::string, QPixmap, std::less<>>& DecodedTileBitmaps() {
    static auto* decoded = new std::map<std::string, QPixmap, std::less<>>;
    return *decoded;
}

// Pixmaps must not outlive the application object that made them.
void ReleaseTileBitmaps() { DecodedTileBitmaps().clear(); }

QPixmap SharedTileBitmap(const char* name) {
    auto& decoded = DecodedTileBitmaps();
    const auto found = decoded.find(std::string_view(name));
    if (found != decoded.end()) return found->second;
    QPixmap bitmap = CreateBGBitmap(name);
    if (decoded.empty()) qAddPostRoutine(ReleaseTileBitmaps);
    decoded.emplace(name, bitmap);
    return bitmap;
}

// The download button area: a click is a left press and release inside it.
class TRPartButtonPanel : public QWidget {
public:
    TRPartButtonPanel(QWidget* parent, std::function<void()> onClick)
        : QWidget(parent), FOnClick(std::move(onClick)) {}

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) FPressed = true;
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        const bool wasPressed = FPressed;
        FPressed = false;
        if (event->button() == Qt::LeftButton && wasPressed &&
            rect().contains(event->position().toPoint())) {
            FOnClick();
        }
    }

private:
    std::function<void()> FOnClick;
    bool FPressed = false;
};

// The longest of the given prefix lengths (ascending) whose text and "..." fit in
// `width`; 0 when none does.
int WidestFittingPrefix(const QString& text, const std::vector<int>& lengths,
                        const QFontMetrics& metrics, int width, const QString& ellipsis) {
    int fitting = 0;
    std::size_t low = 0;
    std::size_t high = lengths.size();
    while (low < high) {
        const std::size_t middle = (low + high) / 2;
        if (metrics.horizontalAdvance(text.left(lengths[middle]) + ellipsis) <= width) {
            fitting = lengths[middle];
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return fitting;
}

// Ends of the text's units of the given kind, blanks before a word end left out.
std::vector<int> BoundaryLengths(const QString& text, QTextBoundaryFinder::BoundaryType type) {
    std::vector<int> lengths;
    QTextBoundaryFinder finder(type, text);
    for (qsizetype at = finder.toNextBoundary(); at > 0 && at < text.size();
         at = finder.toNextBoundary()) {
        qsizetype end = at;
        while (end > 0 && text.at(end - 1).isSpace()) --end;
        if (end > 0 && (lengths.empty() || lengths.back() != end)) {
            lengths.push_back(static_cast<int>(end));
        }
    }
    return lengths;
}

// The text as it fits in `width`: whole, else cut after the last word that fits
// (a line may break there: after a blank, between ideographs) and followed by
// "..."; a first word wider than the label is cut inside.
QString ElideAtWordEnd(const QString& text, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(text) <= width) return text;
    static const QString ellipsis = QStringLiteral("...");
    int length = WidestFittingPrefix(text, BoundaryLengths(text, QTextBoundaryFinder::Line),
                                     metrics, width, ellipsis);
    if (length == 0) {
        length = WidestFittingPrefix(text, BoundaryLengths(text, QTextBoundaryFinder::Grapheme),
                                     metrics, width, ellipsis);
    }
    return text.left(length) + ellipsis;
}

// A docked panel: no frame, no caption, and no face of its own, so the tile's
// painting shows through.
QWidget* NewPanel(QWidget* parent, const QString& name) {
    auto* panel = new QWidget(parent);
    panel->setObjectName(name);
    return panel;
}

QLabel* NewLabel(QWidget* parent, const QString& name) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

// An auto-sized label: as wide as its text and one line high.
void FitLabelToText(QLabel* label) {
    const QFontMetrics metrics = label->fontMetrics();
    label->resize(metrics.horizontalAdvance(label->text()), metrics.height());
}

} // namespace

TRPartControl::TRPartControl(QWidget* AOwner) : QWidget(AOwner) {
    resize(TileWidth, TileHeight);
    setMaximumSize(TileWidth, TileHeight);
    // Paint fills the whole tile first.
    setAttribute(Qt::WA_OpaquePaintEvent);

    FTopPanel = NewPanel(this, QStringLiteral("FTopPanel"));
    FBottomPanel = NewPanel(this, QStringLiteral("FBottomPanel"));
    FBottomRightPanel = new TRPartButtonPanel(FBottomPanel, [this] { DownLoadBtnClick(); });
    FBottomRightPanel->setObjectName(QStringLiteral("FBottomRightPanel"));
    FBottomRightPanel->setCursor(Qt::PointingHandCursor);
    FTopPanelBottom = NewPanel(FTopPanel, QStringLiteral("FTopPanelBottom"));
    FTopRightPanel = NewPanel(FTopPanel, QStringLiteral("FTopRightPanel"));
    FCheckBox = new QCheckBox(FTopRightPanel);
    FCheckBox->setObjectName(QStringLiteral("FCheckBox"));
    FCheckBox->move(0, 2);
    FCheckBox->resize(FCheckBox->sizeHint());
    AlignChildren();

    FBGBitmap = SharedTileBitmap("1psd_01");
    FDownLoadBtnBitmap = SharedTileBitmap("1psd_41");

    RCaptionLabel = NewLabel(FTopPanel, QStringLiteral("RCaptionLabel"));
    QPalette captionColours = RCaptionLabel->palette();
    captionColours.setColor(QPalette::WindowText, QColor(0xFF, 0xFF, 0xFF));
    RCaptionLabel->setPalette(captionColours);
    RSizeLabel = NewLabel(FBottomPanel, QStringLiteral("RSizeLabel"));
    RStatusLabel = NewLabel(FBottomPanel, QStringLiteral("RStatusLabel"));
    RCaptionLabel->move(TextLeft, CaptionTop);
    RSizeLabel->move(TextLeft, BottomTextTop);
    RStatusLabel->move(0, BottomTextTop);
    FitLabels();
}

void TRPartControl::SetRCaption(const QString& value) {
    FRCaption = value;
    FTopPanel->setToolTip(value);
    FitCaption();
}

void TRPartControl::SetRSize(const QString& value) {
    FRSize = value;
    RSizeLabel->setText(value);
    FitSizeAndStatus();
}

void TRPartControl::SetRStatus(const QString& value) {
    FRStatus = value;
    RStatusLabel->setText(value);
    FitLabelToText(RStatusLabel);
}

bool TRPartControl::RChecked() const { return FCheckBox->isChecked(); }

void TRPartControl::SetRChecked(bool value) { FCheckBox->setChecked(value); }

std::int32_t TRPartControl::RandomRGBIndex() const {
    std::minstd_rand generator(
        static_cast<std::minstd_rand::result_type>(std::chrono::system_clock::now().time_since_epoch().count()));
    return std::uniform_int_distribution<std::int32_t>(0, 4)(generator);
}

void TRPartControl::SetRExt(const QString& value) {
    FRExt = value;
    const std::u16string_view text(reinterpret_cast<const char16_t*>(value.utf16()),
                                   static_cast<std::size_t>(value.size()));
    switch (ClassifyFileType(text)) {
    case RFTVideo:
        FRFileType = RFTVideo;
        FBGBitmap = SharedTileBitmap("1psd_02");
        update();
        break;
    case RFTMusic:
        FRFileType = RFTMusic;
        FBGBitmap = SharedTileBitmap("1psd_03");
        update();
        break;
    default:
        break;
    }
}

void TRPartControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    Paint(painter);
}

void TRPartControl::Paint(QPainter& painter) {
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.drawPixmap(0, 0, FBGBitmap);
    painter.drawPixmap(FBottomRightPanel->x() - 2, FTopPanel->y() + FTopPanel->height(),
                       FDownLoadBtnBitmap);
}

void TRPartControl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    AlignChildren();
}

void TRPartControl::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The labels take the tile's font, which changes when it joins the list.
    if (event->type() == QEvent::FontChange) FitLabels();
}

void TRPartControl::DownLoadBtnClick() {
    if (!FOnDownLoadClick) return;
    // The handler may detach itself and change the link while it runs: it works on
    // copies of both.
    const TOnDownloadClick handler = FOnDownLoadClick;
    const QString link = FEMuleAddr;
    handler(this, link);
}

void TRPartControl::AlignChildren() {
    const int topHeight = std::max(0, height() - BottomStripHeight);
    FBottomPanel->setGeometry(0, height() - BottomStripHeight, width(), BottomStripHeight);
    FTopPanel->setGeometry(0, 0, width(), topHeight);
    FBottomRightPanel->setGeometry(width() - RightAreaWidth, 0, RightAreaWidth, BottomStripHeight);
    FTopPanelBottom->setGeometry(0, 0, width() - RightAreaWidth, topHeight);
    FTopRightPanel->setGeometry(width() - RightAreaWidth, 0, RightAreaWidth, topHeight);
}

void TRPartControl::FitCaption() {
    // The label keeps the width it was given for the tile's size: 30 pixels less.
    const int width = TileWidth - 30;
    const QFontMetrics metrics = RCaptionLabel->fontMetrics();
    RCaptionLabel->resize(width, metrics.height());
    RCaptionLabel->setText(ElideAtWordEnd(FRCaption, metrics, width));
}

void TRPartControl::FitLabels() {
    FitCaption();
    FitLabelToText(RStatusLabel);
    FitSizeAndStatus();
}

void TRPartControl::FitSizeAndStatus() {
    FitLabelToText(RSizeLabel);
    RStatusLabel->move(RSizeLabel->x() + RSizeLabel->width() + StatusGap, BottomTextTop);
}

TRPartLayoutGroup::TRPartLayoutGroup(QWidget* AOwner) : TRPartControl(AOwner) {
    hide();
    SetFilterStatus(true);
}
