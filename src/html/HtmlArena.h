#pragma once
// The memory of one parse: tags, attributes, their lists and the texts that are not
// plain slices of the source. Everything is handed out by bumping a pointer and given
// back all at once by Reset, which keeps the blocks for the next parse.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <string_view>
#include <vector>

class TclHtmlArena : public std::pmr::memory_resource {
public:
    TclHtmlArena() = default;
    ~TclHtmlArena() override;
    TclHtmlArena(const TclHtmlArena&) = delete;
    TclHtmlArena& operator=(const TclHtmlArena&) = delete;

    // Everything handed out before becomes invalid; the blocks stay allocated.
    void Reset();
    void* Allocate(std::size_t bytes, std::size_t alignment) {
        const auto next = reinterpret_cast<std::uintptr_t>(FNext);
        const std::uintptr_t start = (next + alignment - 1) & ~(alignment - 1);
        if (FNext != nullptr && start + bytes <= reinterpret_cast<std::uintptr_t>(FEnd)) {
            FNext = reinterpret_cast<std::byte*>(start + bytes);
            return FNext - bytes;
        }
        return AllocateSlow(bytes, alignment);
    }
    // A copy of the text that lives until the next Reset.
    std::u16string_view CopyText(std::u16string_view text);
    // Whether the text lies in the block allocations come from now (where the texts of
    // the tag being parsed are), so that it needs no copy.
    bool HoldsRecent(std::u16string_view text) const;

private:
    struct TBlock {
        std::unique_ptr<std::byte[]> Data;
        std::size_t Size;
    };

    void* do_allocate(std::size_t bytes, std::size_t alignment) override { return Allocate(bytes, alignment); }
    // Single objects are never given back; Reset reclaims the whole parse.
    void do_deallocate(void*, std::size_t, std::size_t) override {}
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
        return this == &other;
    }
    void* AllocateSlow(std::size_t bytes, std::size_t alignment);

    std::vector<TBlock> FBlocks;
    std::size_t FBlockIndex = 0;  // the block FNext points into
    std::byte* FNext = nullptr;
    std::byte* FEnd = nullptr;
};
