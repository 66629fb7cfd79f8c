// The hip surface as an arm's push meets it on one pose: the character's hip
// points carried by the hip bones as posed, seen from the arm's clavicle,
// row by row with what bounds each row, and where a row's loop crosses a
// depth.
#pragma once

#include "clothes/fit_math.h"
#include "clothes/hip_points.h"
#include "clothes/pose_table.h"
#include "game/layout.h"

#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <xmmintrin.h>

namespace ampleform {

// A run between two values (metres) this short counts as flat: a share
// along it is not divided out.
inline constexpr float kFlatRun = 1e-5f;

// The clavicle's frame, centred at the upper arm's joint.
struct ClavicleFrame {
    Quat clavicle;
    Vec3 shoulder;
    Vec3 relative(const Vec3& model) const { return unrotate(clavicle, model - shoulder); }
};

// One row of the surface in the clavicle's frame, with what bounds it: its
// depths, and how near to and far from the shoulder's axis (y) it comes.
struct HipRow {
    alignas(16) std::array<float, kHipRowPoints> x, y, z;
    // Each segment's end's depth; the last lane has no segment.
    alignas(16) std::array<float, kHipRowPoints> y_next;
    float shallowest, deepest;
    float nearest, farthest;
};

// The rows, and for each pair of rows (r - 1, r) the reach from the
// shoulder's axis it can hold between them, with a little slack.
struct HipSurface {
    std::array<HipRow, kHipRows> rows;
    std::array<float, kHipRows> pair_nearest, pair_farthest;
};

// hip_bones: the side's hip bones as posed, null for one the points do not
// use. The rows are skinned from the first on, and those below a row that
// they and it are all provably further from the axis than farthest_reach are
// left out, with their pairs holding no reach at all. Gives the count of
// rows skinned.
std::size_t skin_hip_surface(const ArmPushSide& side,
                             const std::array<const GameTransform*, kHipBones>& hip_bones,
                             const ClavicleFrame& frame, HipSurface& surface,
                             float farthest_reach = std::numeric_limits<float>::infinity());

struct RowCrossing {
    float x, z;
    bool found;
};

// Where the row's loop crosses the depth furthest out (x), the first such
// segment from the front; not found when none crosses it. The segments that
// reach the depth are found four at a time; inline, as each arm asks for some
// fifty crossings.
inline RowCrossing row_crossing(const HipRow& row, float depth) {
    // The search starts this far inward (metres), and what is still about as
    // far in is no crossing.
    constexpr float kNoCrossing = -10.0f;
    constexpr float kSomeCrossing = -9.0f;
    if (depth < row.shallowest || depth > row.deepest)
        return {0, 0, false};
    const __m128 at = _mm_set1_ps(depth);
    const __m128 zero = _mm_setzero_ps();
    const __m128 low = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(row.y.data()), at),
                                  _mm_sub_ps(_mm_load_ps(row.y_next.data()), at));
    const __m128 high = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(row.y.data() + 4), at),
                                   _mm_sub_ps(_mm_load_ps(row.y_next.data() + 4), at));
    constexpr unsigned kSegments = (1u << (kHipRowPoints - 1)) - 1;
    unsigned reaching = ~static_cast<unsigned>(_mm_movemask_ps(_mm_cmpgt_ps(low, zero)) |
                                               _mm_movemask_ps(_mm_cmpgt_ps(high, zero)) << 4) &
                        kSegments;
    RowCrossing best{kNoCrossing, 0, true};
    for (; reaching != 0; reaching &= reaching - 1) {
        const std::size_t i = static_cast<std::size_t>(std::countr_zero(reaching)) + 1;
        const float ya = row.y[i - 1];
        const float run = row.y[i] - ya;
        const float t = std::fabs(run) <= kFlatRun ? 0.0f : (depth - ya) / run;
        const float x = row.x[i - 1] + t * (row.x[i] - row.x[i - 1]);
        if (x > best.x)
            best = {x, row.z[i - 1] + t * (row.z[i] - row.z[i - 1]), true};
    }
    best.found = best.x >= kSomeCrossing;
    return best;
}

} // namespace ampleform
