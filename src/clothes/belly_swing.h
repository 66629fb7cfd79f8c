// The belly's swing on the game's threads: two points, on the upper and the
// lower belly, each follow the body through a damped spring; how far each
// lags behind the body is the swing, which the record's follow bones take on
// every pose. The spring lives in the skeleton's FitState and takes the time
// as it is given (microseconds of a monotonic clock), so that the tests drive
// it. Nothing here allocates, locks or logs.
#pragma once

#include "clothes/fit_state.h"
#include "clothes/pose_table.h"
#include "clothes/pose_view.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace ampleform {

// Where each belly point's bone is in model space now; a point without a
// target has its flag clear.
struct BellyTargets {
    std::array<Vec3, kBellyPoints> at{};
    std::array<bool, kBellyPoints> found{};
};

// Poses within this long of the last advance do not move the spring again.
inline constexpr std::int64_t kBellyLeastStepUs = 2000;
// A longer pause, or the clock going back, restarts the spring at rest.
inline constexpr float kBellyLongestPause = 0.25f;
// The longest step the spring takes, and its substeps per second.
inline constexpr float kBellyLongestStep = 1.0f / 15;
inline constexpr float kBellySubstepsPerSecond = 240;
// The swing bends off towards this many metres.
inline constexpr float kBellySoftLimit = 0.06f;
// A body further from a point than this jumped: the point starts again there.
inline constexpr float kBellyJump = 0.3f;

// Advances both points to now_us and sets their displacements: the lag
// behind the target, softly limited, times amount.
void belly_spring(FitState& state, const BellyTargets& targets, float amount, float frequency,
                  float damping_ratio, std::int64_t now_us);

// Before the pose's other steps: each follow bone the game left as the belly
// step wrote it gets back what it had before.
void belly_restore(FitRecord& record, const PoseView& pose);

// After the pose's moves: advances the spring to now_us from where the two
// belly bones are and moves each follow bone by its share of the swing;
// raises swing_counter (metres) to the larger displacement. True when a
// bone was written.
bool belly_step(FitRecord& record, const PoseView& pose, FitState& state, std::int64_t now_us,
                std::atomic<float>& swing_counter);

} // namespace ampleform
