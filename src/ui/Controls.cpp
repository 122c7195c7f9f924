/*
 * Panels and images turn a left press followed by a left release inside them into Click, using a
 * pressed flag that each keeps and that EndsClick clears on every left release; FontWithCellHeight
 * shrinks a pixel size until the line height fits.
 */
#include "ui/Controls.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

namespace {
// A left-button press inside the widget followed by its release inside it.
bool EndsClick(QWidget* widget, QMouseEvent* event, bool& leftPressed) {
    // Only a left release ends or cancels a press; other buttons leave the flag as it is.
    if (event->button() != Qt::LeftButton) return false;
    const bool wasPressed = leftPressed;
    leftPressed = false;
    // A release outside the widget clears the flag too, so a later release needs a fresh press to
    // count as a click.
    return wasPressed && widget->rect().contains(event->position().toPoint());
}
}  // namespace

TPanel::TPanel(QWidget* parent, const QString& name) : QWidget(parent) {
    setObjectName(name);
}

void TPanel::SetCaption(const QString& caption) {
    FCaption = caption;
    update();
}

void TPanel::SetColor(const QColor& color) {
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, color);
    setPalette(palette);
    setAutoFillBackground(true);
}

void TPanel::paintEvent(QPaintEvent*) {
    if (FCaption.isEmpty()) return;
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignCenter, FCaption);
}

void TPanel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) FLeftPressed = true;
    emit MouseDown(event);
}

void TPanel::mouseMoveEvent(QMouseEvent* event) {
    emit MouseMove(event);
}

void TPanel::mouseReleaseEvent(QMouseEvent* event) {
    if (EndsClick(this, event, FLeftPressed)) emit Click();
}

TImage::TImage(QWidget* parent, const QString& name) : QLabel(parent) {
    setObjectName(name);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void TImage::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) FLeftPressed = true;
}

void TImage::mouseReleaseEvent(QMouseEvent* event) {
    if (EndsClick(this, event, FLeftPressed)) emit Click();
}

QFont FontWithCellHeight(const QString& family, int cellHeight) {
    QFont font(family);
    int size = cellHeight;
    font.setPixelSize(size);
    // Steps down one pixel at a time from the cell height itself; size 1 is kept even when the
    // font is still too tall.
    while (size > 1 && QFontMetrics(font).height() > cellHeight) {
        --size;
        font.setPixelSize(size);
    }
    return font;
}
