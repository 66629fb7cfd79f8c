/*
 * Gives each garment slot its fixed lower-case word, and an empty string, not null, for a value
 * outside the enum.
 */
#include "clothes/garment_slot.h"

namespace ampleform {

const char* slot_word(GarmentSlot slot) {
    switch (slot) {
    case GarmentSlot::top:
        return "top";
    case GarmentSlot::bottoms:
        return "bottoms";
    case GarmentSlot::bra:
        return "bra";
    }
    return "";
}

} // namespace ampleform
