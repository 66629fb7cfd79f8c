// The move step of a garment or skin bone, run by the pose hook for each of
// a record's move entries on the bone's local transform as the game posed it:
// the bone goes further along the way the body moved it from rest (a garment
// off the grown body) or back towards rest (the skin under a garment), by the
// entry's gain, limited. When the game leaves a bone as the step wrote it,
// the step works from the game's own earlier value, so moves never add up
// over frames.
#pragma once

#include "clothes/pose_table.h"
#include "game/layout.h"

#include <algorithm>
#include <cfloat>
#include <cstddef>
#include <emmintrin.h>

namespace ampleform {

// The largest moves of one pose, in metres.
struct PoseMoves {
    float off_body = 0;
    float skin_in = 0;
};

// A garment bone goes off the body by at most 5 cm, a bone taken back moves
// by at most 10 cm.
inline constexpr float kLongestMoveOff = 0.05f;
inline constexpr float kLongestMoveBack = 0.1f;

namespace move_step_parts {

// The rows the step reads and writes whole: each value's three floats and
// the room after them, each rest with the float beside it.
static_assert(offsetof(FitEntry, source_translation) % 16 == 0 &&
              offsetof(FitEntry, written_translation) % 16 == 0 &&
              offsetof(FitEntry, source_scale) % 16 == 0 &&
              offsetof(FitEntry, written_scale) % 16 == 0 &&
              offsetof(FitEntry, rest_translation) % 16 == 0 &&
              offsetof(FitEntry, gain) == offsetof(FitEntry, rest_translation) + 12 &&
              offsetof(FitEntry, rest_scale) == offsetof(FitEntry, rest_translation) + 16 &&
              offsetof(FitEntry, scale_limit) == offsetof(FitEntry, rest_scale) + 12);

inline __m128 row(const Vec3& v) {
    return _mm_load_ps(&v.x);
}
inline void set_row(Vec3& v, __m128 value) {
    _mm_store_ps(&v.x, value);
}
// A register's fourth lane cleared.
inline __m128 three(__m128 v) {
    return _mm_and_ps(v, _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1)));
}
// Exactly three floats each way, the fourth lane read as 0.
inline __m128 loaded(const float* xyz) {
    return _mm_movelh_ps(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(xyz)),
                         _mm_load_ss(xyz + 2));
}
inline void store(float* xyz, __m128 v) {
    _mm_storel_pi(reinterpret_cast<__m64*>(xyz), v);
    _mm_store_ss(xyz + 2, _mm_movehl_ps(v, v));
}

// Lane by lane as float's own operations, so every value is the scalar
// arithmetic's to the bit: equal in the first three lanes (-0 equal to 0,
// nothing equal to a NaN); each lane's value, or below lo lo, above hi hi (a
// NaN value or bound left as the value); the first three lanes finite.
inline bool equal(__m128 a, __m128 b) {
    return (_mm_movemask_ps(_mm_cmpneq_ps(a, b)) & 0b111) == 0;
}
inline __m128 clamped(__m128 value, __m128 lo, __m128 hi) {
    return _mm_min_ps(hi, _mm_max_ps(lo, value));
}
inline bool finite(__m128 v) {
    const __m128 none = _mm_mul_ps(v, _mm_setzero_ps()); // a NaN where v is not finite
    return (_mm_movemask_ps(_mm_cmpunord_ps(none, none)) & 0b111) == 0;
}
// The first lane's x*x + y*y + z*z, summed in that order.
inline __m128 length_squared(__m128 v) {
    const __m128 squares = _mm_mul_ps(v, v);
    return _mm_add_ss(_mm_add_ss(squares, _mm_shuffle_ps(squares, squares, 1)),
                      _mm_movehl_ps(squares, squares));
}

// What the game gave, unless the bone still holds exactly what the step wrote
// last: then the game left it alone and its earlier value stands.
inline __m128 source_of(__m128 now, bool written, const Vec3& last_written,
                        const Vec3& last_source) {
    return written && equal(now, row(last_written)) ? row(last_source) : now;
}

// The step, follow in the first three lanes. The fourth lanes hold 0 or
// what follows from 0, and reach nothing but the rooms after the values
// written.
inline bool step(FitEntry& entry, GameTransform& local, PoseMoves& moves, __m128 follow) {
    const __m128 rest_and_gain = row(entry.rest_translation);
    const __m128 gain = _mm_shuffle_ps(rest_and_gain, rest_and_gain, _MM_SHUFFLE(3, 3, 3, 3));
    const __m128 source =
        source_of(three(_mm_loadu_ps(local.translation)), entry.translation_written,
                  entry.written_translation, entry.source_translation);
    set_row(entry.source_translation, source);
    __m128 move = _mm_mul_ps(_mm_sub_ps(source, three(rest_and_gain)), gain);
    const float moved_by = _mm_cvtss_f32(_mm_sqrt_ss(length_squared(move)));
    if (!(moved_by <= FLT_MAX))
        return false;
    const float limit = entry.gain < 0 ? kLongestMoveBack : kLongestMoveOff;
    if (moved_by > limit)
        move = _mm_mul_ps(move, _mm_set1_ps(limit / moved_by));
    const __m128 written = _mm_add_ps(_mm_add_ps(source, move), follow);
    set_row(entry.written_translation, written);
    entry.translation_written = true;
    store(local.translation, written);

    const float moved = std::min(moved_by, limit);
    if (entry.skin)
        moves.skin_in = std::max(moves.skin_in, moved);
    else if (entry.gain > 0)
        moves.off_body = std::max(moves.off_body, moved);

    const __m128 scale = source_of(three(_mm_loadu_ps(local.scale)), entry.scale_written,
                                   entry.written_scale, entry.source_scale);
    set_row(entry.source_scale, scale);
    const __m128 rest_and_limit = row(entry.rest_scale);
    const __m128 hi = _mm_shuffle_ps(rest_and_limit, rest_and_limit, _MM_SHUFFLE(3, 3, 3, 3));
    const __m128 lo = _mm_xor_ps(hi, _mm_set1_ps(-0.0f));
    const __m128 new_scale = _mm_add_ps(
        scale, clamped(_mm_mul_ps(_mm_sub_ps(scale, three(rest_and_limit)), gain), lo, hi));
    if (finite(new_scale)) {
        set_row(entry.written_scale, new_scale);
        entry.scale_written = true;
        store(local.scale, new_scale);
    }
    return true;
}

} // namespace move_step_parts

// Changes local as the entry says, the bone carried further by follow (its
// shoulder's), and notes the move in moves; false when it left the bone alone
// (a move that is not finite). Inline and in registers: the pose hook runs it
// for hundreds of entries a pose, and a call each would save and restore
// registers each time.
inline bool move_step(FitEntry& entry, GameTransform& local, PoseMoves& moves, const Vec3& follow) {
    return move_step_parts::step(entry, local, moves, move_step_parts::loaded(&follow.x));
}
// A bone that follows no shoulder.
inline bool move_step(FitEntry& entry, GameTransform& local, PoseMoves& moves) {
    return move_step_parts::step(entry, local, moves, _mm_setzero_ps());
}

} // namespace ampleform
