// A ped's body control block as the game lays it out: a pointer to the control
// table (entries of a control id, a type tag, two bytes of the game's and the
// u16 index of the control's f32 in the value array), the table's entry count
// and a pointer to the value array.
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
inline constexpr std::size_t kEntryTagField = 4;    // after the u32 control id
inline constexpr std::size_t kEntryIndexField = 10; // after the game's two bytes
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

// A new block over the same control table, with a value array of its own
// that starts with the values the old one holds.
std::byte* copy_body_block(GameHeap& heap, const std::byte* block);

// Where the value of the block's float control lives, or null when the block
// holds no float control of that id: the lookup the game's setter makes.
float* float_value_slot(const std::byte* block, std::uint32_t id);

} // namespace standin
