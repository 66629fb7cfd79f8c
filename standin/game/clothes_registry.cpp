#include "clothes_registry.h"

#include <stdexcept>

namespace standin {
namespace {

constexpr std::uint32_t kRowWords = 8;
constexpr std::size_t kEntryWord = 7;
constexpr std::uint16_t kNoEntry = 0xFFFF;
constexpr std::uint32_t kKeyIndexMask = 0x1FFFF;
constexpr std::size_t kRows = 0x1000;
constexpr std::size_t kEntryCapacity = 64;
constexpr std::size_t kFirstEntryField = 112;
constexpr std::size_t kEntrySizeField = 120;
constexpr std::size_t kItemCountField = 352;
constexpr std::size_t kItemGroupsField = 360;
constexpr std::size_t kItemsPerGroup = 3;
constexpr std::size_t kMostItems = 256;
constexpr std::size_t kEntrySize =
    kItemGroupsField + 8 * ((kMostItems + kItemsPerGroup - 1) / kItemsPerGroup);
constexpr std::size_t kItemSlotSize = 40;
constexpr std::size_t kItemRecordSize = 88;
constexpr std::size_t kItemWordField = 80;

} // namespace

ClothesRegistry::ClothesRegistry(GameImage& image, GameHeap& heap)
    : heap_(heap), index_(heap.allocate(kRows * kRowWords * 2)),
      entries_(heap.allocate(kEntryCapacity * kEntrySize)) {
    for (std::size_t word = 0; word < kRows * kRowWords; ++word) {
        put(index_ + 2 * word, kNoEntry);
    }
    std::byte* block = heap.allocate(kEntrySizeField + 8);
    put(block + kFirstEntryField, entries_);
    put(block + kEntrySizeField, std::uint64_t{kEntrySize});
    image.write_value(kWornStrideOffset, kRowWords);
    image.write_value(kWornIndexOffset, index_);
    image.write_value(kWornEntriesOffset, block);
}

void ClothesRegistry::set_worn(std::uint32_t entity_key, const std::vector<WornItem>& items) {
    const std::uint32_t row = entity_key & kKeyIndexMask;
    if (row >= kRows || items.size() > kMostItems) {
        throw std::invalid_argument("a ped's row or items beyond the registry's room");
    }
    std::lock_guard lock(mutex_);
    const auto found = entry_of_key_.try_emplace(entity_key, entry_of_key_.size()).first;
    if (found->second >= kEntryCapacity) {
        throw std::length_error("the registry has no room for another ped");
    }
    std::byte* entry = entries_ + found->second * kEntrySize;
    put(index_ + 2 * (row * kRowWords + kEntryWord), static_cast<std::uint16_t>(found->second));
    // The items' slots and records are made anew; what the entry held before
    // stays in memory, as the game's would until it reused it.
    for (std::size_t first = 0; first < items.size(); first += kItemsPerGroup) {
        std::byte* slots = heap_.allocate(kItemSlotSize * kItemsPerGroup);
        for (std::size_t k = 0; k < kItemsPerGroup && first + k < items.size(); ++k) {
            std::byte* record = heap_.allocate(kItemRecordSize);
            const WornItem& item = items[first + k];
            put(record + kItemWordField,
                std::uint64_t{item.category} << 32 | std::uint64_t{item.id});
            put(slots + kItemSlotSize * k, record);
        }
        put(entry + kItemGroupsField + 8 * (first / kItemsPerGroup), slots);
    }
    put(entry + kItemCountField, static_cast<std::uint32_t>(items.size()));
}

} // namespace standin
