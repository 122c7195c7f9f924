#pragma once
// The orders in which the result list can lay out its tiles. Sorting never changes
// the list itself: it gives the positions of the tiles in the order of layout.
#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

enum class TResultOrder {
    SiteOrder,      // as the site listed them, the design's order
    LargestFirst,   // by the size read from the size text; unreadable sizes last
    ByName,         // by title, in the locale's collation
};

// What the order looks at of one tile.
struct TResultOrderKey {
    std::u16string_view Title;
    std::u16string_view SizeText;
};

// Whether the title of the tile at position a comes before that of the tile at position
// b; the window passes the locale's collation (by positions, so that it can collate each
// title once instead of at every comparison).
using TTitleLess = std::function<bool(std::size_t a, std::size_t b)>;

// The positions 0 .. keys.size() - 1 in the order of layout. Every order is stable:
// tiles that compare equal (same size, unreadable sizes, same title) keep the site's
// order among themselves. `titleLess` is used for ByName only.
std::vector<std::size_t> OrderResults(const std::vector<TResultOrderKey>& keys, TResultOrder order,
                                      const TTitleLess& titleLess);
