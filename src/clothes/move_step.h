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

// Changes local as the entry says, the bone carried further by follow (its
// shoulder's), and notes the move in moves; false when it left the bone alone
// (a move that is not finite).
bool move_step(FitEntry& entry, GameTransform& local, PoseMoves& moves, const Vec3& follow = {});

} // namespace ampleform
