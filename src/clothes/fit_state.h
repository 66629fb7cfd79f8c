// What a shaped skeleton keeps from pose to pose across table rebuilds: the
// belly's spring and the arms' least angles, with the times they last moved.
// The tick gives each fitted skeleton one of a few process-wide states; only
// the poses of that skeleton change it afterwards.
#pragma once

#include "clothes/fit_math.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace ampleform {

inline constexpr std::size_t kMostFitStates = 8;
// The least angle of an arm that nothing pushes, in degrees.
inline constexpr float kArmNotPushed = -90.0f;

enum class BellyPoint { upper, lower };
inline constexpr std::size_t kBellyPoints = 2;

struct BellyPointState {
    bool moving;
    Vec3 position;
    Vec3 velocity;
    Vec3 displacement;
};

// Zeroed storage, like the tables that point at it.
struct FitState {
    // The skeleton it belongs to; 0 while free.
    std::uintptr_t pose_object;
    // Microseconds of the performance counter; 0 for none yet.
    std::int64_t belly_stamp_us;
    // Seconds.
    float belly_step;
    std::array<BellyPointState, kBellyPoints> belly;
    std::int64_t arm_push_stamp_us;
    // Degrees, left then right.
    std::array<float, 2> least_angle;

    BellyPointState& point(BellyPoint which) { return belly[static_cast<std::size_t>(which)]; }
};

// The state a rebuild gives the skeleton of pose_object: the one it had,
// else the first whose skeleton is in none of in_use (made afresh for this
// one), else none.
FitState* assign_fit_state(std::span<FitState> states, std::uintptr_t pose_object,
                           std::span<const std::uintptr_t> in_use);

// The process's states, which the pose hook changes.
std::span<FitState> fit_states();

} // namespace ampleform
