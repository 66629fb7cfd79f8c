// The eight groups the body at Max is designed in, one Body Shapes page each.
#pragma once

namespace ampleform {

inline constexpr int kGroupCount = 8;

// "Chest" .. "Pose, Physics, Weight" for 0..7.
const char* group_title(int index);

} // namespace ampleform
