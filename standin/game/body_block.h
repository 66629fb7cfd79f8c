// A ped's body control block as the game lays it out: the control table at
// +0x20 (12-byte entries: id, type tag, two bytes of the game's, u16 index),
// its entry count at +0x50 and the value array at +0x68.
#pragma once

#include "game_heap.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace standin {

inline constexpr std::size_t kControlTableField = 0x20;
inline constexpr std::size_t kControlCountField = 0x50;
inline constexpr std::size_t kValueArrayField = 0x68;
inline constexpr std::size_t kControlEntrySize = 12;
inline constexpr std::uint32_t kFloatControlTag = 0x2DEEFADD;
inline constexpr std::uint32_t kVectorControlTag = 0x49B2A6F1; // a type the plug-in leaves alone

struct ControlEntry {
    std::uint32_t id;
    std::uint32_t tag;
    float value;
};

// A block whose table holds the entries in order. The values sit in the
// array in the reverse order, after a slot no entry uses, so that an entry's
// index is never its position.
std::byte* build_body_block(GameHeap& heap, std::span<const ControlEntry> entries);

// Where the value of the block's float control lives, or null when the block
// holds no float control of that id: the lookup the game's setter makes.
float* float_value_slot(const std::byte* block, std::uint32_t id);

} // namespace standin
