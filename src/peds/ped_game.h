// What finding and shaping peds beyond the played one reads of the game and
// writes to it: game memory and the natives on the Windows side, tables in
// tests.
#pragma once

#include "base/character.h"
#include "base/control_values.h"
#include "peds/body_writes.h"

#include <cstdint>
#include <optional>

namespace ampleform {

// The ped pool's header as the game holds it, unchecked.
struct PedPoolHeader {
    std::uint64_t first_slot = 0;
    std::uint32_t slot_size = 0;
};

class PedGame {
  public:
    virtual ~PedGame() = default;
    // None when the pool or its header can't be read.
    virtual std::optional<PedPoolHeader> ped_pool() = 0;
    // The first 64-bit word at the address, a ped's kind; none when it can't
    // be read.
    virtual std::optional<std::uint64_t> ped_kind(std::uintptr_t address) = 0;
    // 0 when it can't be read or lies at or below the lowest pointer.
    virtual std::uintptr_t model_pointer(std::uintptr_t ped) = 0;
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
