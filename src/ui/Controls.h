#pragma once
// The plain controls the skinned windows are built of.
#include <QLabel>
#include <QString>
#include <QWidget>

class QMouseEvent;

// A flat panel. Without a colour of its own it draws nothing, so whatever its parent
// paints shows through; a caption, when it has one, is drawn centred. A click is a
// press and release of the left button inside the panel.
class TPanel : public QWidget {
    Q_OBJECT

public:
    TPanel(QWidget* parent, const QString& name);

    QString Caption() const { return FCaption; }
    void SetCaption(const QString& caption);
    // Fills the panel with the colour instead of showing the parent through.
    void SetColor(const QColor& color);

signals:
    void Click();
    void MouseDown(QMouseEvent* event);
    void MouseMove(QMouseEvent* event);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString FCaption;
    bool FLeftPressed = false;
};

// A picture at the top left corner, unscaled; clicked like a panel.
class TImage : public QLabel {
    Q_OBJECT

public:
    TImage(QWidget* parent, const QString& name);

signals:
    void Click();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool FLeftPressed = false;
};

// The family at the largest pixel size whose line (cell) height does not exceed
// `cellHeight`: the height a font is specified by on the windows' drawings.
QFont FontWithCellHeight(const QString& family, int cellHeight);
