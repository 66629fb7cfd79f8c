// A body's slider controls by their number among the slider table's
// controls, with where each value lies in the game's value array: a body read
// and written without a map, as the game's threads do it.
#pragma once

#include "base/control_values.h"
#include "shapes/slider_catalogue.h"

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>

namespace ampleform {

// Each slider row drives a first control and at most a second.
inline constexpr std::size_t kMostSliderControls = 2 * kSliderCount;

struct NumberedControls {
    std::array<ControlId, kMostSliderControls> ids{};
    std::array<float, kMostSliderControls> values{};
    std::array<std::uintptr_t, kMostSliderControls> addresses{};
    std::bitset<kMostSliderControls> held;
};

} // namespace ampleform
