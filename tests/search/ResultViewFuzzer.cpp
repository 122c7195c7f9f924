// Feeds arbitrary texts to the size reader, the title filter and the orders, and checks
// what the list relies on: a size is a number (a very long one may read as
// infinity) and never negative, a filter of no words
// passes everything, a title passes a filter made of itself, and every order is a
// permutation; largest first never puts a smaller size before a larger one or a
// readable size after an unreadable one.
#include "search/ResultOrder.h"
#include "search/SizeText.h"
#include "search/TitleFilter.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

// ASCII bytes stand for themselves; a higher byte makes one code unit with the next.
std::u16string Decode(const std::uint8_t* data, std::size_t size) {
    std::u16string text;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] < 0x80 || i + 1 == size) {
            text += static_cast<char16_t>(data[i]);
        } else {
            text += static_cast<char16_t>((data[i] << 8) | data[i + 1]);
            ++i;
        }
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::u16string text = Decode(data, size);
    const std::optional<double> bytes = ReadSizeBytes(text);
    Check(!bytes || (!std::isnan(*bytes) && *bytes >= 0.0), "a size is a number, never negative");

    Check(TTitleFilter().Matches(text), "no words pass everything");
    Check(TTitleFilter(text).Matches(text), "a title passes a filter made of itself");

    // Lines are tiles: title and size text alike.
    std::vector<std::u16string> lines(1);
    for (char16_t c : text) {
        if (c == u'\n') lines.emplace_back();
        else lines.back() += c;
    }
    std::vector<TResultOrderKey> keys;
    for (const std::u16string& line : lines) keys.push_back({line, line});
    for (TResultOrder order : {TResultOrder::SiteOrder, TResultOrder::LargestFirst, TResultOrder::ByName}) {
        const std::vector<std::size_t> positions =
            OrderResults(keys, order, [&keys](std::size_t a, std::size_t b) { return keys[a].Title < keys[b].Title; });
        std::vector<bool> seen(keys.size());
        Check(positions.size() == keys.size(), "every tile placed");
        for (std::size_t p : positions) {
            Check(p < keys.size() && !seen[p], "each tile once");
            seen[p] = true;
        }
        if (order != TResultOrder::LargestFirst) continue;
        for (std::size_t i = 1; i < positions.size(); ++i) {
            const std::optional<double> before = ReadSizeBytes(keys[positions[i - 1]].SizeText);
            const std::optional<double> after = ReadSizeBytes(keys[positions[i]].SizeText);
            Check(before || !after, "unreadable sizes last");
            Check(!before || !after || *before >= *after, "largest first");
        }
    }
    return 0;
}
