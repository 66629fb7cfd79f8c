// The game's registry of what peds wear: an index table with a row of u16 per
// entity, one column naming the entity's clothes entry, and the entries, each
// with the number of items and pointers to blocks of three item slots, each
// slot pointing to the item's record (item id and category hash in one word).
// Dressing a ped fills a fresh entry and then switches the ped's index to it,
// so a reader never sees half an outfit.
#pragma once

#include "game_heap.h"
#include "game_image.h"
#include "outfit.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace standin {

// Game data: the index table's row length (u32), the table (64-bit pointer)
// and the registry object (64-bit pointer).
inline constexpr std::uint64_t kClothesRowLengthOffset = 0xABBEECC;
inline constexpr std::uint64_t kClothesIndexOffset = 0xABBEED8;
inline constexpr std::uint64_t kClothesRegistryOffset = 0xABBEEE8;

// An entity key names a ped when its bits 17 to 21 hold 3; bits 0 to 16 are
// its row of the index table.
inline constexpr std::uint32_t kPedKeyKind = 3u << 17;
inline constexpr std::uint32_t kKeyRowMask = 0x1FFFF;

class ClothesRegistry {
  public:
    static constexpr std::uint32_t kRowLength = 8;
    static constexpr std::size_t kClothesColumn = 7;
    static constexpr std::uint16_t kNoEntry = 0xFFFF;
    // In the registry object.
    static constexpr std::size_t kEntriesField = 112;
    static constexpr std::size_t kEntrySizeField = 120;
    // In an entry.
    static constexpr std::size_t kEntrySize = 0x500;
    static constexpr std::size_t kItemCountField = 352;
    static constexpr std::size_t kBlocksField = 360;
    static constexpr std::size_t kSlotsPerBlock = 3;
    static constexpr std::size_t kSlotSize = 40;
    static constexpr std::size_t kItemWordField = 80;
    static constexpr std::size_t kMostItems = 256;
    static constexpr std::size_t kEntryCount = 256; // used in turn

    ClothesRegistry(GameImage& image, GameHeap& heap);

    // The entity's items from now on; no items leaves it without an entry.
    void set_items(std::uint32_t entity_key, const std::vector<ItemSetup>& items);
    // The u16 of the entity's clothes column.
    std::uint16_t* index_of(std::uint32_t entity_key) const;
    std::byte* entry(std::uint16_t index) const { return entries_ + kEntrySize * index; }

  private:
    GameHeap& heap_;
    std::uint16_t* index_table_;
    std::byte* registry_;
    std::byte* entries_;
    std::mutex mutex_;
    std::uint16_t next_entry_ = 0;
};

} // namespace standin
