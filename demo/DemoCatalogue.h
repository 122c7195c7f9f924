#pragma once
// The demo site's fixed catalogue: the same resources, in the same order, at every start.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct TDemoResource {
    int Id = 0;                // 1-based; the detail page address carries it
    std::string FileName;      // UTF-8, the title shown in the list (with its extension, if any)
    std::string SizeText;      // what follows "文件大小：" in the list cell
    std::int64_t SizeBytes = 0;
    std::string Hash;          // 32 upper-case hexadecimal digits
    std::string AddedDate;     // "YYYY-MM-DD"
    bool Linked = true;        // false: the list cell shows the title without a link (a withdrawn item)

    // "ed2k://|file|<name>|<bytes>|<hash>|/"
    std::string Ed2kLink() const;
};

class TDemoCatalogue {
public:
    static constexpr int DefaultCount = 2400;
    explicit TDemoCatalogue(int count = DefaultCount);

    const std::vector<TDemoResource>& Items() const { return FItems; }
    // Nothing for an id outside the catalogue.
    const TDemoResource* Find(int id) const;
    // Resources whose file name holds the keyword (UTF-8, ASCII letters folded),
    // in catalogue order; an empty keyword holds in every name.
    std::vector<const TDemoResource*> Search(std::string_view keyword) const;

private:
    std::vector<TDemoResource> FItems;
    std::vector<std::string> FFoldedNames;
};
