#include "ui/ResultListView.h"

#include "ui/ResourcePartControl.h"

namespace {
std::u16string_view View(const QString& text) {
    return std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size()));
}
}  // namespace

TResultListView::TResultListView() {
    // "第2集" before "第10集", as people read numbers in titles.
    FCollator.setNumericMode(true);
}

bool TResultListView::SetFilterText(const QString& text) {
    FFilterText = text;
    TTitleFilter filter(text.toStdU16String());
    const bool sameWords = filter == FFilter;
    FFilter = std::move(filter);
    return !sameWords;
}

bool TResultListView::SetOrder(TResultOrder order) {
    if (order == FOrder) return false;
    FOrder = order;
    return true;
}

bool TResultListView::PassesText(const TRPartControl& tile) const {
    return FFilter.IsEmpty() || FFilter.Matches(View(tile.RCaption()));
}

bool TResultListView::TileShowsByCategory(const TRPartControl& tile) {
    return tile.FilterStatus();
}

std::vector<std::size_t> TResultListView::OrderPositions(const std::vector<const TRPartControl*>& tiles) const {
    std::vector<TResultOrderKey> keys;
    keys.reserve(tiles.size());
    for (const TRPartControl* tile : tiles) keys.push_back({View(tile->RCaption()), View(tile->RSize())});
    return OrderResults(keys, FOrder, [this](std::u16string_view a, std::u16string_view b) {
        return FCollator.compare(QStringView(a.data(), static_cast<qsizetype>(a.size())),
                                 QStringView(b.data(), static_cast<qsizetype>(b.size()))) < 0;
    });
}
