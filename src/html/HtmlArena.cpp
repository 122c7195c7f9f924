#include "html/HtmlArena.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>

namespace {
constexpr std::size_t kBlockSize = 64 * 1024;

// Blocks of parsers that ended on this thread, for the next parser here: a worker makes
// one parser per page, and this spares it the allocator and fresh pages every time.
// A parser that outlives its thread's pool (a static one ends after the thread's
// thread_local objects) frees its blocks itself.
thread_local bool PoolGone = false;

class TBlockPool {
public:
    TBlockPool() = default;
    TBlockPool(const TBlockPool&) = delete;
    TBlockPool& operator=(const TBlockPool&) = delete;
    ~TBlockPool() { PoolGone = true; }

    std::unique_ptr<std::byte[]> Take() {
        if (FBlocks.empty())
            return std::make_unique_for_overwrite<std::byte[]>(kBlockSize);
        std::unique_ptr<std::byte[]> block = std::move(FBlocks.back());
        FBlocks.pop_back();
        return block;
    }
    void Give(std::unique_ptr<std::byte[]> block) {
        if (FBlocks.size() < kMaxBlocks)
            FBlocks.push_back(std::move(block));
    }

private:
    static constexpr std::size_t kMaxBlocks = 32;
    std::vector<std::unique_ptr<std::byte[]>> FBlocks;
};

thread_local TBlockPool Pool;

std::byte* AlignUp(std::byte* p, std::size_t alignment) {
    const auto value = reinterpret_cast<std::uintptr_t>(p);
    return reinterpret_cast<std::byte*>((value + alignment - 1) & ~(alignment - 1));
}
}  // namespace

TclHtmlArena::~TclHtmlArena() {
    for (TBlock& block : FBlocks) {
        if (block.Size == kBlockSize && !PoolGone)
            Pool.Give(std::move(block.Data));
    }
}

void TclHtmlArena::Reset() {
    FBlockIndex = 0;
    if (FBlocks.empty()) {
        FNext = FEnd = nullptr;
    } else {
        FNext = FBlocks[0].Data.get();
        FEnd = FNext + FBlocks[0].Size;
    }
}

void* TclHtmlArena::AllocateSlow(std::size_t bytes, std::size_t alignment) {
    const std::size_t needed = bytes + alignment;
    // Blocks kept from an earlier parse are used again before new ones are made.
    std::size_t index = FNext == nullptr ? 0 : FBlockIndex + 1;
    while (index < FBlocks.size() && FBlocks[index].Size < needed)
        ++index;
    if (index >= FBlocks.size()) {
        if (needed <= kBlockSize)
            FBlocks.push_back(TBlock{Pool.Take(), kBlockSize});
        else
            FBlocks.push_back(TBlock{std::make_unique_for_overwrite<std::byte[]>(needed), needed});
        index = FBlocks.size() - 1;
    }
    FBlockIndex = index;
    std::byte* start = AlignUp(FBlocks[index].Data.get(), alignment);
    FNext = start + bytes;
    FEnd = FBlocks[index].Data.get() + FBlocks[index].Size;
    return start;
}

bool TclHtmlArena::HoldsRecent(std::u16string_view text) const {
    if (FNext == nullptr)
        return false;
    const std::less_equal<const std::byte*> notAfter;
    const auto* begin = reinterpret_cast<const std::byte*>(text.data());
    const auto* end = reinterpret_cast<const std::byte*>(text.data() + text.size());
    return notAfter(FBlocks[FBlockIndex].Data.get(), begin) && notAfter(end, FNext);
}

std::u16string_view TclHtmlArena::CopyText(std::u16string_view text) {
    if (text.empty())
        return {};
    auto* copy = static_cast<char16_t*>(Allocate(text.size() * sizeof(char16_t), alignof(char16_t)));
    std::memcpy(copy, text.data(), text.size() * sizeof(char16_t));
    return {copy, text.size()};
}
