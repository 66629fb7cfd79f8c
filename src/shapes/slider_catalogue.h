// Every number a body at Max is made of: the 36 body sliders with the game
// body controls each drives, and the eleven face, fit, physics and weight
// settings with their ranges and defaults.
#pragma once

#include "base/control_values.h"

#include <map>
#include <span>
#include <string>
#include <string_view>

namespace ampleform {

// One character's body at Max, keyed by setting key ("body.belly_fat",
// "fit.arm_gap", ...). A key it does not hold reads as its default.
using BodyShape = std::map<std::string, float>;

// Shape and fat sliders move from the game's own body towards the body at
// Max; muscle sliders add on top of the muscle a ped has now.
enum class SliderKind { shape = 0, fat = 1, muscle = 2 };

struct SliderRow {
    const char* key; // "body." and the slider's name
    ControlId first;
    ControlId second; // 0 when the slider drives one control only
    SliderKind kind;
    int group;
    const char* label;
};

inline constexpr int kSliderCount = 36;

// The body sliders in file and page order.
std::span<const SliderRow> slider_rows();
// The first row whose first or second control is the id; null when none is.
const SliderRow* slider_of_control(ControlId id);

struct RangeRow {
    const char* key;
    const char* label;
    int group;
    float file_min, file_max; // what the shape file reader keeps
    float page_min, page_max, page_step;
    const char* page_format;
    bool integer_slider;
    float default_value;
};

inline constexpr int kRangeCount = 11;
// The arm gaps' marker for "never pushed", kept although below their range.
inline constexpr float kNeverPushedMarker = -11.0f;

// The face, fit, physics and weight settings in file and page order.
std::span<const RangeRow> range_rows();
// The row of one of those keys; null for any other key.
const RangeRow* range_of(std::string_view key);

inline constexpr int kGroupCount = 8;
inline constexpr int kFaceGroup = 6;
inline constexpr int kPoseGroup = 7;

// "Chest" .. "Pose, Physics, Weight" for 0..7; "" otherwise.
const char* group_title(int index);
// The slider label of a body key or a range key; "" for other keys.
const char* label_of(std::string_view key);

// The value a key has in the shape: the held value, else its default. The
// gap without muscle defaults to whatever the gap with muscle reads.
float shown_value(const BodyShape& shape, std::string_view key);

} // namespace ampleform
