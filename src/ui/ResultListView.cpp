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
    if (FOrder != TResultOrder::ByName) return OrderResults(keys, FOrder, nullptr);
    // Each title is collated once and its key kept (comparing two keys is then a byte
    // comparison), so that typing in the filter box with the list in name order pays no
    // collation again.
    if (FTitleKeys.size() > MaxKeptTitleKeys) FTitleKeys.clear();
    std::vector<const QCollatorSortKey*> titleKeys;
    titleKeys.reserve(tiles.size());
    for (const TRPartControl* tile : tiles) {
        auto known = FTitleKeys.find(tile->RCaption());
        if (known == FTitleKeys.end())
            known = FTitleKeys.emplace(tile->RCaption(), FCollator.sortKey(tile->RCaption())).first;
        titleKeys.push_back(&known->second);
    }
    return OrderResults(keys, FOrder, [&titleKeys](std::size_t a, std::size_t b) {
        return titleKeys[a]->compare(*titleKeys[b]) < 0;
    });
}
