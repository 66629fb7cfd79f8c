// The game's entity registries: 32 of them one after another in the game's
// data, an entity value's bits 17 to 21 naming its registry. A registry has
// an index table of `stride` u16 per entity index, a slot byte naming the
// column that holds an entity's record number, and a data table whose entry
// for that slot gives the records' base and step; a record holds the entity
// at +0x30. The stand-in fills the one registry its peds' values name.
#pragma once

#include "game_heap.h"
#include "game_image.h"

#include <cstddef>
#include <cstdint>
#include <mutex>

namespace standin {

// The fields of registry 0; registry r's lie r registry sizes further on.
inline constexpr std::uint64_t kRegistryStrideOffset = 0xABBF3C4; // u32
inline constexpr std::uint64_t kRegistryIndexOffset = 0xABBF3D0;  // 64-bit pointer
inline constexpr std::uint64_t kRegistryDataOffset = 0xABBF3E0;   // 64-bit pointer
inline constexpr std::uint64_t kRegistrySlotOffset = 0xABBF3E8;   // byte
inline constexpr std::uint64_t kRegistrySize = 0x238;

class EntityRegistry {
  public:
    static constexpr std::uint32_t kStride = 4;
    static constexpr std::uint8_t kSlot = 2;
    static constexpr std::size_t kRecordStep = 0x40;
    static constexpr std::size_t kRecordEntityField = 0x30;
    static constexpr std::size_t kRecords = 1024;
    static constexpr std::uint16_t kNoRecord = 0xFFFF;

    // The registry of entity values of this kind (bits 17 to 21).
    EntityRegistry(GameImage& image, GameHeap& heap, std::uint32_t kind);

    // The entity is found by its value from now on; after remove, its
    // entry holds the marker of none.
    void enter(std::uint32_t value, std::byte* entity);
    void remove(std::uint32_t value);

  private:
    std::uint16_t* index_of(std::uint32_t value) const;

    std::uint16_t* index_table_;
    std::byte* records_;
    std::mutex mutex_;
    std::size_t used_ = 0;
};

} // namespace standin
