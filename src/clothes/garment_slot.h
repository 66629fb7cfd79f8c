// The three places a garment is worn, in the order the Clothes page and the
// fit list them, and tables with one row for each.
#pragma once

#include "base/row_table.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace ampleform {

// A dress or a skirt is worn as a top and as bottoms at once.
enum class GarmentSlot : std::uint8_t { top = 0, bottoms = 1, bra = 2 };

inline constexpr std::size_t kGarmentSlotCount = 3;
inline constexpr std::array<GarmentSlot, kGarmentSlotCount> kGarmentSlots = {
    GarmentSlot::top, GarmentSlot::bottoms, GarmentSlot::bra};

constexpr std::size_t row_of(GarmentSlot slot) {
    return static_cast<std::size_t>(slot);
}

// 1 top, 2 bottoms, 4 bra: the slots of a word-table row are a set of these.
using SlotBits = std::uint8_t;
constexpr SlotBits slot_bit(GarmentSlot slot) {
    return static_cast<SlotBits>(1u << row_of(slot));
}

// "top", "bottoms" or "bra", as the log names them.
const char* slot_word(GarmentSlot slot);

// A table with one row per garment slot, top first, indexed by the slot.
template <typename T>
using PerSlot = RowTable<GarmentSlot, kGarmentSlotCount, T>;

} // namespace ampleform
