/*
 * Builds the side panel's controls at fixed positions inside its parent, styles them all from one
 * style sheet, and turns what the user does into the panel's three signals: the filter text as
 * typed, the order picked in the sort box, and a recent search picked by click or Enter. The panel
 * only reports these; the main window acts on them and pushes the count and the recent searches
 * back through SetCount and SetRecentSearches. Key presses on the filter box and the recent list
 * go through eventFilter first, so Escape and Enter can mean something special there before the
 * controls handle them.
 */
#include "ui/ResultToolsPanel.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPolygonF>

namespace {

// Pixel layout of the panel. Every control starts at x 20 and is 213 wide. The two fields are 28
// high, at 10 and 48 (10 + 28 leaves a 10-pixel gap). The count sits at 86 (48 + 28 + 10). The
// recent searches run from 120 down to 6 pixels above the panel's bottom.
constexpr int Left = 20;
constexpr int ControlWidth = 213;
constexpr int FilterTop = 10;
constexpr int FieldHeight = 28;
constexpr int SortTop = 48;
constexpr int CountTop = 86;
constexpr int RecentTop = 120;
constexpr int RecentTitleHeight = 20;
constexpr int BottomMargin = 6;

// The order of the sort box's entries.
constexpr TResultOrder SortEntries[] = {TResultOrder::SiteOrder, TResultOrder::LargestFirst, TResultOrder::ByName};

// Light text on the side panel's dark grey (90, 90, 90), fields a shade darker, and
// the search button's light blue (73, 182, 253) for focus and the chosen entry.
const char* const Looks = R"(
QLineEdit#FilterEdit, QComboBox#SortBox {
    background: rgb(64, 64, 64); color: rgb(240, 240, 240);
    border: 1px solid rgb(124, 124, 124); border-radius: 3px; padding: 0 6px;
    selection-background-color: rgb(73, 182, 253); selection-color: rgb(20, 20, 20);
}
QLineEdit#FilterEdit:focus, QComboBox#SortBox:focus, QComboBox#SortBox:on { border-color: rgb(73, 182, 253); }
QComboBox#SortBox::drop-down { border: none; width: 22px; }
QComboBox#SortBox QAbstractItemView {
    background: rgb(64, 64, 64); color: rgb(240, 240, 240); border: 1px solid rgb(124, 124, 124);
    selection-background-color: rgb(73, 182, 253); selection-color: rgb(20, 20, 20); outline: none;
}
QLabel#CountLabel { color: rgb(232, 232, 232); }
QLabel#RecentTitle { color: rgb(170, 170, 170); }
QLabel#RecentEmpty { color: rgb(150, 150, 150); }
QListWidget#RecentList {
    background: rgb(78, 78, 78); color: rgb(232, 232, 232);
    border: 1px solid rgb(104, 104, 104); border-radius: 3px; outline: none;
}
QListWidget#RecentList::item { padding: 3px 6px; border: none; }
QListWidget#RecentList::item:hover { background: rgb(104, 104, 104); }
QListWidget#RecentList::item:selected { background: rgb(73, 182, 253); color: rgb(20, 20, 20); }
)";

// The sort box with its arrow drawn here: a styled box loses the platform's one.
class TSortBox : public QComboBox {
public:
    using QComboBox::QComboBox;

protected:
    // Lets the styled box paint itself first, then paints over it. The extra shape is a filled
    // triangle pointing down, 9 wide and 5 high. Its centre is 13 pixels from the right edge and
    // one pixel below the middle, inside the style sheet's empty 22-pixel drop-down area.
    void paintEvent(QPaintEvent* event) override {
        QComboBox::paintEvent(event);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(215, 215, 215));
        const QPointF centre(width() - 13.0, height() / 2.0 + 1.0);
        painter.drawPolygon(QPolygonF({centre + QPointF(-4.5, -2.5), centre + QPointF(4.5, -2.5), centre + QPointF(0, 2.5)}));
    }
};

// Sets the Qt object name that the style sheet's "#Name" selectors match. It returns the control,
// so creating, naming and storing each control fit in one statement.
template <class T>
T* Named(T* control, const char* name) {
    control->setObjectName(QString::fromLatin1(name));
    return control;
}

}  // namespace

// `parent` must not be null. The panel takes its parent's whole rectangle at once, and the recent
// list's height below is derived from it.
TResultToolsPanel::TResultToolsPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ResultToolsPanel"));
    setGeometry(parent->rect());

    FFilterEdit = Named(new QLineEdit(this), "FilterEdit");
    FFilterEdit->setGeometry(Left, FilterTop, ControlWidth, FieldHeight);
    FFilterEdit->setPlaceholderText(QStringLiteral("筛选结果"));
    FFilterEdit->setClearButtonEnabled(true);
    // The panel watches this box's key presses so that Escape can empty it (see eventFilter).
    FFilterEdit->installEventFilter(this);

    FSortBox = Named(new TSortBox(this), "SortBox");
    FSortBox->setGeometry(Left, SortTop, ControlWidth, FieldHeight);
    // These entries must stay in the same order as SortEntries, because Order() maps the current
    // index through that array.
    FSortBox->addItems({QStringLiteral("默认"), QStringLiteral("大小"), QStringLiteral("名称")});
    FSortBox->setToolTip(QStringLiteral("结果排序"));

    FCountLabel = Named(new QLabel(this), "CountLabel");
    FCountLabel->setGeometry(Left, CountTop, ControlWidth, 22);

    FRecentTitle = Named(new QLabel(QStringLiteral("最近搜索"), this), "RecentTitle");
    FRecentTitle->setGeometry(Left, RecentTop, ControlWidth, RecentTitleHeight);
    FRecentList = Named(new QListWidget(this), "RecentList");
    const int listTop = RecentTop + RecentTitleHeight;
    // The list takes the rest of the panel. With the 311-pixel height from the header, this is 311
    // − 140 − 6 = 165 pixels.
    FRecentList->setGeometry(Left, listTop, ControlWidth, height() - listTop - BottomMargin);
    FRecentList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FRecentList->setTextElideMode(Qt::ElideRight);
    FRecentList->setCursor(Qt::PointingHandCursor);
    FRecentList->setMouseTracking(true);
    FRecentList->installEventFilter(this);
    // The "nothing yet" label is a child of the list and covers its whole rectangle. Mouse events
    // pass through it, so clicks still reach the list. SetRecentSearches shows it only when there
    // are no keywords.
    FRecentEmpty = Named(new QLabel(QStringLiteral("还没有搜索过"), FRecentList), "RecentEmpty");
    FRecentEmpty->setAlignment(Qt::AlignCenter);
    FRecentEmpty->setGeometry(FRecentList->rect());
    FRecentEmpty->setAttribute(Qt::WA_TransparentForMouseEvents);

    ApplyLooks();
    // The count reads "显示 0 / 共 0" until the window reports real numbers.
    SetCount(0, 0);

    connect(FFilterEdit, &QLineEdit::textChanged, this, &TResultToolsPanel::FilterChanged);
    // Emits the mapped TResultOrder rather than the entry index, so listeners never depend on the
    // box's entry positions.
    connect(FSortBox, &QComboBox::currentIndexChanged, this, [this](int) { emit OrderChanged(Order()); });
    connect(FRecentList, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { emit RecentSearchChosen(item->text()); });
}

void TResultToolsPanel::ApplyLooks() {
    // Set on the panel, the sheet reaches every child through the object names set by Named.
    setStyleSheet(QString::fromUtf8(Looks));
    // The placeholder's colour comes from the palette, not the style sheet.
    QPalette palette = FFilterEdit->palette();
    // Only the filter box shows a placeholder, so only its palette is changed.
    palette.setColor(QPalette::PlaceholderText, QColor(165, 165, 165));
    FFilterEdit->setPalette(palette);
}

QString TResultToolsPanel::FilterText() const {
    return FFilterEdit->text();
}

TResultOrder TResultToolsPanel::Order() const {
    const int index = FSortBox->currentIndex();
    // An index of -1 (a box with no current entry) falls back to the site's order.
    return index < 0 ? TResultOrder::SiteOrder : SortEntries[index];
}

void TResultToolsPanel::SetCount(int shown, int total) {
    FCountLabel->setText(QStringLiteral("显示 %1 / 共 %2").arg(shown).arg(total));
}

void TResultToolsPanel::SetRecentSearches(const std::vector<std::u16string>& keywords) {
    // The list is rebuilt from scratch on every call, in the order given; clear deletes the old
    // items.
    FRecentList->clear();
    for (const std::u16string& keyword : keywords) {
        // Each item gets its full text as a tooltip, since long keywords are elided on the right.
        auto* item = new QListWidgetItem(QString::fromStdU16String(keyword), FRecentList);
        item->setToolTip(item->text());
    }
    FRecentEmpty->setVisible(keywords.empty());
}

void TResultToolsPanel::FocusFilter() {
    FFilterEdit->setFocus(Qt::ShortcutFocusReason);
    FFilterEdit->selectAll();
}

bool TResultToolsPanel::eventFilter(QObject* watched, QEvent* event) {
    // Only key presses get special handling; every other event goes on to the default filter.
    if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Escape empties the filter; on an empty box it goes on to whoever wants it.
    if (watched == FFilterEdit && key == Qt::Key_Escape && !FFilterEdit->text().isEmpty()) {
        // Clearing the box fires textChanged, so FilterChanged is emitted with empty text.
        // Returning true keeps this Escape from going any further.
        FFilterEdit->clear();
        return true;
    }
    // Enter on the marked item does what a click does. Without a current item the key goes on
    // unhandled.
    if (watched == FRecentList && (key == Qt::Key_Return || key == Qt::Key_Enter) && FRecentList->currentItem()) {
        emit RecentSearchChosen(FRecentList->currentItem()->text());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
