// The eight sizes a garment can be given, in percent, with their garments.ini
// keys and limits, and the built-in sizes a garment has until it is given its own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ampleform {

enum class GarmentField : std::uint8_t {
    size,  // the garment larger than the body, all over
    belly, // more of it at the front of the waist, on top of the size
    under, // the belly's skin goes in under it
    chest, // the breasts' skin goes in under it
    butt,  // the butt's skin goes in under it
    hips,  // the garment smaller at the hips and butt
    love,  // the stage's love handles smaller while it is worn
    arms,  // the upper arms' skin goes in below the sleeves
};

inline constexpr std::size_t kGarmentFieldCount = 8;
inline constexpr std::array<GarmentField, kGarmentFieldCount> kGarmentFields = {
    GarmentField::size, GarmentField::belly, GarmentField::under, GarmentField::chest,
    GarmentField::butt, GarmentField::hips,  GarmentField::love,  GarmentField::arms};

constexpr std::size_t row_of(GarmentField field) {
    return static_cast<std::size_t>(field);
}

// The field's key in garments.ini ("size", "belly", ...).
const char* field_key(GarmentField field);
// The largest value the field takes; the smallest is 0.
float field_limit(GarmentField field);
// The value brought into 0..limit; a value that is not a number becomes 0.
float clamp_to_field(GarmentField field, float value);

// A value the garment was not given: its built-in size applies.
inline constexpr float kNotSet = -1.0f;

// One garment's eight values, every one kNotSet unless given.
struct GarmentSettings {
    std::array<float, kGarmentFieldCount> values{kNotSet, kNotSet, kNotSet, kNotSet,
                                                 kNotSet, kNotSet, kNotSet, kNotSet};

    constexpr float& operator[](GarmentField field) { return values[row_of(field)]; }
    constexpr float operator[](GarmentField field) const { return values[row_of(field)]; }
    bool operator==(const GarmentSettings&) const = default;
};

// The built-in sizes of a garment of this type word: dresses (and shirt
// dresses) hold the belly, chest and butt in a little and are smaller at the
// hips; every other garment has all eight at 0.
GarmentSettings built_in_settings(std::string_view type_word);

} // namespace ampleform
