#include "clothes/move_step.h"

#include <algorithm>
#include <cmath>

namespace ampleform {
namespace {

Vec3 translation_of(const GameTransform& transform) {
    return {transform.translation[0], transform.translation[1], transform.translation[2]};
}

Vec3 scale_of(const GameTransform& transform) {
    return {transform.scale[0], transform.scale[1], transform.scale[2]};
}

void put(float (&into)[4], const Vec3& value) {
    into[0] = value.x;
    into[1] = value.y;
    into[2] = value.z;
}

// What the game gave, unless the bone still holds exactly what the step wrote
// last: then the game left it alone and its earlier value stands.
Vec3 source_of(const Vec3& now, bool written, const Vec3& last_written, const Vec3& last_source) {
    return written && now == last_written ? last_source : now;
}

float clamped(float change, float limit) {
    return std::clamp(change, -limit, limit);
}

} // namespace

bool move_step(FitEntry& entry, GameTransform& local, PoseMoves& moves) {
    entry.source_translation = source_of(translation_of(local), entry.translation_written,
                                         entry.written_translation, entry.source_translation);
    const Vec3& source = entry.source_translation;
    const Vec3& rest = entry.rest_translation;
    Vec3 move{(source.x - rest.x) * entry.gain, (source.y - rest.y) * entry.gain,
              (source.z - rest.z) * entry.gain};
    const float length = std::sqrt(move.x * move.x + move.y * move.y + move.z * move.z);
    if (!std::isfinite(length))
        return false;
    const float limit = entry.gain < 0 ? kLongestMoveBack : kLongestMoveOff;
    if (length > limit) {
        const float shortened = limit / length;
        move = {move.x * shortened, move.y * shortened, move.z * shortened};
    }
    entry.written_translation = {source.x + move.x, source.y + move.y, source.z + move.z};
    entry.translation_written = true;
    put(local.translation, entry.written_translation);

    const float moved = std::min(length, limit);
    if (entry.skin)
        moves.skin_in = std::max(moves.skin_in, moved);
    else if (entry.gain > 0)
        moves.off_body = std::max(moves.off_body, moved);

    entry.source_scale =
        source_of(scale_of(local), entry.scale_written, entry.written_scale, entry.source_scale);
    const Vec3& scale = entry.source_scale;
    const Vec3& rest_scale = entry.rest_scale;
    const Vec3 scaled{scale.x + clamped((scale.x - rest_scale.x) * entry.gain, entry.scale_limit),
                      scale.y + clamped((scale.y - rest_scale.y) * entry.gain, entry.scale_limit),
                      scale.z + clamped((scale.z - rest_scale.z) * entry.gain, entry.scale_limit)};
    if (std::isfinite(scaled.x) && std::isfinite(scaled.y) && std::isfinite(scaled.z)) {
        entry.written_scale = scaled;
        entry.scale_written = true;
        put(local.scale, scaled);
    }
    return true;
}

} // namespace ampleform
