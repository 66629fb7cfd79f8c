/*
 * Each size field has its key and upper limit in one table, by which values are named and clamped,
 * and a garment's type word gives its starting sizes.
 */
#include "clothes/garment_settings.h"

#include <algorithm>
#include <cmath>

namespace ampleform {
namespace {

struct FieldSpec {
    const char* key;
    float limit;
};

// Rows are picked by row_of, so their order has to follow the fields'.
constexpr FieldSpec kFieldSpecs[kGarmentFieldCount] = {
    {"size", 10}, {"belly", 15}, {"under", 50}, {"chest", 50},
    {"butt", 50}, {"hips", 50},  {"love", 100}, {"arms", 50},
};

} // namespace

const char* field_key(GarmentField field) {
    return kFieldSpecs[row_of(field)].key;
}

float field_limit(GarmentField field) {
    return kFieldSpecs[row_of(field)].limit;
}

// Infinity gives 0, not the limit, while 60 for "under" is cut to 50.
float clamp_to_field(GarmentField field, float value) {
    // Not "value < 0": a -0 would be kept and written as "-0".
    if (!std::isfinite(value) || value <= 0)
        return 0;
    return std::min(value, field_limit(field));
}

GarmentSettings built_in_settings(std::string_view type_word) {
    GarmentSettings settings;
    settings.values.fill(0);
    // "shirtdress" needs its own test because only the beginning is compared; "dress02" passes the
    // first. Other words keep zeros.
    if (type_word.starts_with("dress") || type_word.starts_with("shirtdress")) {
        settings[GarmentField::under] = 5;
        settings[GarmentField::chest] = 5;
        settings[GarmentField::butt] = 10;
        settings[GarmentField::hips] = 15;
    }
    return settings;
}

} // namespace ampleform
