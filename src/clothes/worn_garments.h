// What a ped is found to wear: one garment per slot with its sizes, raised by
// the garments worn over or under it, and the values for the whole body.
#pragma once

#include "clothes/garment_settings.h"
#include "clothes/garment_slot.h"

#include <cstdint>
#include <string>

namespace ampleform {

// A clothing item the game lists as worn by a ped.
struct WornItem {
    std::uint32_t id = 0;
    std::uint32_t category = 0; // the name hash of its category word
    bool operator==(const WornItem&) const = default;
};

struct WornGarments {
    // The model name of the garment recognised in each slot; empty for none.
    PerSlot<std::string> garment;
    // The garment keys of the other garments combined into the slot, joined by ", ".
    PerSlot<std::string> also_worn;
    // Each present slot's sizes, raised by the garments combined into it;
    // kNotSet throughout for a slot that is not present.
    PerSlot<GarmentSettings> settings;
    // A skeleton piece of the slot was seen (its model name may still be unknown).
    PerSlot<bool> present;
    // The largest love, under, chest and butt sizes over the present slots.
    float love = 0;
    float under = 0;
    float chest = 0;
    float butt = 0;
    // The top's arms size; 0 without a top.
    float arms = 0;

    bool operator==(const WornGarments&) const = default;
};

} // namespace ampleform
