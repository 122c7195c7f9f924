#include "search/ResultOrder.h"

#include "search/SizeText.h"

#include <algorithm>
#include <numeric>
#include <optional>

// Starts from the identity permutation and stable-sorts it as the order asks, or leaves it as it
// is for SiteOrder.
std::vector<std::size_t> OrderResults(const std::vector<TResultOrderKey>& keys, TResultOrder order,
                                      const TTitleLess& titleLess) {
    std::vector<std::size_t> positions(keys.size());
    std::iota(positions.begin(), positions.end(), std::size_t{0});
    switch (order) {
    case TResultOrder::SiteOrder:
        break;
    case TResultOrder::LargestFirst: {
        // Read once per tile, not once per comparison.
        std::vector<std::optional<double>> sizes(keys.size());
        std::transform(keys.begin(), keys.end(), sizes.begin(),
                       [](const TResultOrderKey& key) { return ReadSizeBytes(key.SizeText); });
        // Readable sizes come before unreadable ones, larger first. Two unreadable sizes compare
        // equal and keep the site's order, so sizes {none, 5, 9} give positions 2, 1, 0.
        std::stable_sort(positions.begin(), positions.end(), [&sizes](std::size_t a, std::size_t b) {
            if (!sizes[b]) return sizes[a].has_value();
            return sizes[a] && *sizes[a] > *sizes[b];
        });
        break;
    }
    case TResultOrder::ByName:
        std::stable_sort(positions.begin(), positions.end(), titleLess);
        break;
    }
    return positions;
}
