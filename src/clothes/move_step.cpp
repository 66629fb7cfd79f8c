/*
 * Moves one bone further from its rest translation and scale, or back towards them, in proportion
 * to how far the pose has already taken it. The entry carries the state from one call to the next:
 * each part recovers the game's value through source_of, computes the new value from that and
 * stores what it wrote for the next comparison. Translation goes first, and a failure there ends
 * the step before the transform or the scale is touched.
 */
#include "clothes/move_step.h"

#include "clothes/pose_view.h"

#include <algorithm>
#include <cmath>

namespace ampleform {
namespace {

// What the game gave, unless the bone still holds exactly what the step wrote
// last: then the game left it alone and its earlier value stands.
Vec3 source_of(const Vec3& now, bool written, const Vec3& last_written, const Vec3& last_source) {
    return written && now == last_written ? last_source : now;
}

float clamped(float change, float limit) {
    return std::clamp(change, -limit, limit);
}

} // namespace

bool move_step(FitEntry& entry, GameTransform& local, PoseMoves& moves, const Vec3& follow) {
    entry.source_translation = source_of(translation_of(local), entry.translation_written,
                                         entry.written_translation, entry.source_translation);
    const Vec3& source = entry.source_translation;
    const Vec3& rest = entry.rest_translation;
    Vec3 move = (source - rest) * entry.gain;
    const float moved_by = length(move);
    if (!std::isfinite(moved_by))
        return false;
    const float limit = entry.gain < 0 ? kLongestMoveBack : kLongestMoveOff;
    // Scaling the whole vector keeps its direction: at gain 0.5 a bone 0.2 m from rest would move
    // 0.1 m, so with the 0.05 m limit it is multiplied by 0.5.
    if (moved_by > limit)
        move = move * (limit / moved_by);
    entry.written_translation = source + move + follow;
    entry.translation_written = true;
    set_translation(local, entry.written_translation);

    const float moved = std::min(moved_by, limit);
    if (entry.skin)
        moves.skin_in = std::max(moves.skin_in, moved);
    else if (entry.gain > 0)
        moves.off_body = std::max(moves.off_body, moved);

    entry.source_scale =
        source_of(scale_of(local), entry.scale_written, entry.written_scale, entry.source_scale);
    const Vec3& scale = entry.source_scale;
    const Vec3& rest_scale = entry.rest_scale;
    const Vec3 new_scale{
        scale.x + clamped((scale.x - rest_scale.x) * entry.gain, entry.scale_limit),
        scale.y + clamped((scale.y - rest_scale.y) * entry.gain, entry.scale_limit),
        scale.z + clamped((scale.z - rest_scale.z) * entry.gain, entry.scale_limit)};
    // A scale that isn't finite is dropped on its own; the translation written above stays.
    if (is_finite(new_scale)) {
        entry.written_scale = new_scale;
        entry.scale_written = true;
        set_scale(local, new_scale);
    }
    return true;
}

} // namespace ampleform
