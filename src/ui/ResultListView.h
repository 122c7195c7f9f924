#pragma once
// Which tiles of the result list show and in which order, by the side panel's filter
// text and sort order. It never changes the list: the category filter stays in each
// tile's FilterStatus, the list keeps the site's order for everything else, and the
// layout asks here for the order to place the tiles in and whether one passes the text.
#include "search/ResultOrder.h"
#include "search/TitleFilter.h"

#include <QCollator>
#include <QString>

#include <type_traits>
#include <unordered_map>
#include <vector>

class TRPartControl;

class TResultListView {
public:
    // Collates in the default locale's order (QLocale()), as the user's desktop sets it.
    TResultListView();

    // False when the text gives the same words as before (nothing to lay out again).
    bool SetFilterText(const QString& text);
    const QString& FilterText() const { return FFilterText; }
    // False when the order is the one already set.
    bool SetOrder(TResultOrder order);
    TResultOrder Order() const { return FOrder; }

    // The title filter only; the category filter is the tile's FilterStatus.
    bool PassesText(const TRPartControl& tile) const;
    // Shown by the layout: passes the category filter and the text.
    bool Shows(const TRPartControl& tile) const { return TileShowsByCategory(tile) && PassesText(tile); }

    // The tiles of `tiles` (a list of pointers to tiles) in the order of layout, every
    // one of them, shown or not.
    template <class TList>
    auto Arrange(const TList& tiles) const {
        using TTile = std::remove_pointer_t<typename TList::value_type>;
        const std::vector<const TRPartControl*> base(tiles.begin(), tiles.end());
        std::vector<TTile*> arranged;
        arranged.reserve(base.size());
        for (std::size_t position : OrderPositions(base)) arranged.push_back(tiles[position]);
        return arranged;
    }

    template <class TList>
    int CountShown(const TList& tiles) const {
        int shown = 0;
        for (const TRPartControl* tile : tiles) shown += Shows(*tile) ? 1 : 0;
        return shown;
    }

private:
    static bool TileShowsByCategory(const TRPartControl& tile);
    std::vector<std::size_t> OrderPositions(const std::vector<const TRPartControl*>& tiles) const;

    QString FFilterText;
    TTitleFilter FFilter;
    TResultOrder FOrder = TResultOrder::SiteOrder;
    QCollator FCollator;
    // Collation keys by title, kept across searches up to a bound; node-based, so a key
    // stays where it is while others are added.
    static constexpr std::size_t MaxKeptTitleKeys = 20000;
    mutable std::unordered_map<QString, QCollatorSortKey> FTitleKeys;
};
