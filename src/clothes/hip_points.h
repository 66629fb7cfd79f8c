// The hip surface an arm keeps off, for each character: 9 rows of 8 points,
// each row a loop at one height around hip, butt and thigh from the front
// round the side to the back, in the character's rest model frame for the
// left side, each point carried by up to five of the hip bones.
#pragma once

#include "base/character.h"
#include "clothes/pose_table.h"

#include <cstddef>
#include <span>
#include <string_view>

namespace ampleform {

static_assert(kHipRows * kHipRowPoints == kHipPoints);
// The point of each row at the side of the body, where the row is widest.
inline constexpr std::size_t kHipSidePoint = 3;

enum class BodySide { left, right };

// Jason's or Lucia's 72 points; empty for anyone else.
std::span<const HipPoint> hip_points_of(Character character);

// The name of hip bone j (below kHipBones) on that side, in lower case as the
// game's lookup takes it.
std::string_view hip_bone_name(std::size_t j, BodySide side);

} // namespace ampleform
