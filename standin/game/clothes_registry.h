// The game's registry of what peds wear: at game+0xABBEECC the number of u16
// words in a row of the index table, at game+0xABBEED8 the table (a row for
// each entity key index; word 7 of a ped's row names its entry, 0xFFFF none),
// and at game+0xABBEEE8 the entries' block (the first entry's address at +112,
// an entry's size at +120). An entry holds its item count at +352 and from
// +360 a pointer for each three items to their slots, 40 bytes each, which
// point to the item's record; the record's word at +80 is the item id in its
// low half and the category's name hash in its high half.
#pragma once

#include "game_heap.h"
#include "game_image.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace standin {

inline constexpr std::uint64_t kWornStrideOffset = 0xABBEECC;
inline constexpr std::uint64_t kWornIndexOffset = 0xABBEED8;
inline constexpr std::uint64_t kWornEntriesOffset = 0xABBEEE8;

struct WornItem {
    std::uint32_t id = 0;
    std::uint32_t category = 0; // the name hash of the category, say "tshirts"
};

class ClothesRegistry {
  public:
    ClothesRegistry(GameImage& image, GameHeap& heap);

    // What the ped of this entity key wears from now on; nothing empties its entry.
    void set_worn(std::uint32_t entity_key, const std::vector<WornItem>& items);

  private:
    GameHeap& heap_;
    std::byte* index_;
    std::byte* entries_;
    std::mutex mutex_;
    std::map<std::uint32_t, std::size_t> entry_of_key_;
};

} // namespace standin
