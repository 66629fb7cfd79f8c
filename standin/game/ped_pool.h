// The game's ped pool: slots of one size one after another, each holding a
// ped or nothing, and the pool's header (the first slot's address and the
// slot size), which a pointer in the game's data leads to. Slots are handed
// out in order and committed as they are; the memory after the last page in
// use is not committed, so a walk over the slots ends there.
#pragma once

#include "game_heap.h"
#include "game_image.h"

#include <cstddef>
#include <cstdint>

namespace standin {

inline constexpr std::uint64_t kPedPoolOffset = 0xABB6918;
// The header: the first slot's address (64-bit), then the slot size (u32).
inline constexpr std::size_t kPoolFirstSlotField = 0;
inline constexpr std::size_t kPoolSlotSizeField = 8;
inline constexpr std::uint32_t kPedSlotSize = 0x1A0;
inline constexpr std::size_t kPedPoolSlots = 4096;

// The pool as the game may leave it at a moment the plug-in looks.
enum class PoolState {
    whole,
    not_made,        // the pointer in the game's data is 0
    header_unmapped, // it leads to memory no access reaches
    slot_too_small,  // the header's slot size is one byte below the smallest a pool has
    slot_too_large,  // one byte above the largest
};

class PedPool {
  public:
    PedPool(GameImage& image, GameHeap& heap);
    ~PedPool();
    PedPool(const PedPool&) = delete;
    PedPool& operator=(const PedPool&) = delete;

    // The next slot, zeroed; throws when the pool is full.
    std::byte* take_slot();
    int slot_of(const std::byte* ped) const;
    void set_state(PoolState state);

  private:
    GameImage& image_;
    const GameHeap& heap_;
    std::byte* slots_;
    std::byte* header_;
    std::size_t used_ = 0;
    std::size_t committed_ = 0;
};

} // namespace standin
