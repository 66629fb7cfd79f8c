// The words garments are known by: each category of worn items with the type
// word of the garments in it and the slots they are worn in.
#pragma once

#include "clothes/garment_slot.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace ampleform {

struct GarmentWord {
    std::string_view category; // the item category's word
    std::string_view type;     // what the type word of its garments starts with
    SlotBits slots;
    // The name hashes an item of this category carries: of the word, of
    // "alt" + the word and of "proxy" + the word.
    std::array<std::uint32_t, 3> hashes;
};

// The 20 rows in the order they are tried.
std::span<const GarmentWord> garment_words();

// Whether an item with this category hash belongs to the row.
bool in_category(const GarmentWord& word, std::uint32_t category_hash);

} // namespace ampleform
