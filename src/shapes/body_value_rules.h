// The two rules every body value follows: the range the game's body controls
// take, and how far along the way to the body at Max a stage is.
#pragma once

#include <algorithm>

namespace ampleform {

// Into -0.5 .. 3; a NaN comes out as -0.5.
inline float clamp_body_value(float value) {
    return std::min(value > -0.5f ? value : -0.5f, 3.0f);
}

// 0 up to stage 3, a tenth more with each stage after it, 1 from stage 13.
inline float stage_fraction(int stage) {
    return std::min(std::max((static_cast<float>(stage) - 3.0f) / 10.0f, 0.0f), 1.0f);
}

} // namespace ampleform
