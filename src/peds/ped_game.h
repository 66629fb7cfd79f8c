// What finding and shaping peds beyond the played one reads of the game and
// writes to it: game memory and the natives on the Windows side, tables in
// tests.
#pragma once

#include "base/character.h"
#include "base/control_values.h"
#include "game/layout.h"
#include "peds/body_writes.h"

#include <cstdint>
#include <optional>

namespace ampleform {

// The ped pool's header as the game holds it, unchecked.
struct PedPoolHeader {
    std::uint64_t first_slot = 0;
    std::uint32_t slot_size = 0;
};

// What a walk over the ped pool reads: the tick's search and the stall
// fallback on the game's threads read the same.
class PoolReads {
  public:
    virtual ~PoolReads() = default;
    // None when the pool or its header can't be read.
    virtual std::optional<PedPoolHeader> ped_pool() = 0;
    // The first 64-bit word at the address, a ped's kind; none when it can't
    // be read.
    virtual std::optional<std::uint64_t> ped_kind(std::uintptr_t address) = 0;
    // 0 when it can't be read or lies at or below the lowest pointer.
    virtual std::uintptr_t model_pointer(std::uintptr_t ped) = 0;
};

inline bool pool_slot_size_valid(const PedPoolHeader& pool) {
    constexpr std::uint32_t kSmallestSlot = 256;
    constexpr std::uint32_t kLargestSlot = 65536;
    return pool.slot_size >= kSmallestSlot && pool.slot_size <= kLargestSlot;
}

// The pool's slots that hold a ped of the kind, in order, up to the first
// slot that can't be read; visit(ped, slot index). Nothing for a pool whose
// slot size no pool has.
template <typename Visit>
void walk_pool(const PedPoolHeader& pool, std::uint64_t kind, PoolReads& game, Visit&& visit) {
    constexpr int kSlotsLooked = 4096;
    if (!pool_slot_size_valid(pool))
        return;
    for (int slot = 0; slot < kSlotsLooked; ++slot) {
        const std::uint64_t ped = pool.first_slot + std::uint64_t{pool.slot_size} * slot;
        if (ped <= kLowestPointer)
            return;
        const std::optional<std::uint64_t> found = game.ped_kind(ped);
        if (!found)
            return;
        if (*found == kind)
            visit(static_cast<std::uintptr_t>(ped), slot);
    }
}

class PedGame : public PoolReads {
  public:
    // 0 when the ped has none.
    virtual std::uintptr_t find_body_block(std::uintptr_t ped) = 0;
    // True when the block holds at least one of the slider table's controls.
    virtual bool read_controls(std::uintptr_t block, ControlValues& values) = 0;
    // The model pointer of the character's own ped, asked of the natives; 0
    // for none.
    virtual std::uintptr_t character_model(Character character) = 0;
    virtual const ControlSetter& control_setter() = 0;
};

} // namespace ampleform
