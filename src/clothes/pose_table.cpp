/*
 * Owns the process's pose tables and counters and resets their reused parts before a rebuild fills
 * them. A rebuild takes a table, begins each record in it and adds entries made here.
 */
#include "clothes/pose_table.h"

namespace ampleform {
namespace {

// About 2 MB each way, zeroed at load.
PoseTables g_tables;
FitCounters g_counters;

} // namespace

FitEntry make_move_entry(std::int32_t bone, float gain, float scale_limit, bool skin,
                         const Vec3& rest_translation, const Vec3& rest_scale) {
    // Value-initialised, so the written flags start false and the first step takes the bone's
    // current value as the game's.
    FitEntry entry{};
    entry.skin = skin;
    entry.gain = gain;
    entry.scale_limit = scale_limit;
    entry.follow_parent = -1;
    entry.follow_clavicle = -1;
    entry.bone = bone;
    entry.forearm = -1;
    entry.rest_translation = rest_translation;
    entry.rest_scale = rest_scale;
    return entry;
}

void FitRecord::begin(std::uintptr_t skeleton, std::uint64_t hash, std::int32_t bones) {
    shoulder_width = 0;
    arms_out = 0;
    belly_amount = 0;
    spring_frequency = 0;
    damping_ratio = 0;
    state = nullptr;
    belly_bones.fill(-1);
    belly_follow_count = 0;
    arm_gap = kArmGapOff;
    for (ArmPushSide& side : arm_push)
        side.valid = false;
    hip_points = nullptr;
    pose_object = skeleton;
    skeleton_hash = hash;
    bone_count = bones;
    // The old entries stay in memory; a count of 0 hides them until add overwrites them.
    entry_count = 0;
}

PoseTable& PoseTables::take_next() {
    PoseTable& table = tables_[next_];
    // Goes 0, 1, 2, 0. The index is not atomic, so calls must not overlap.
    next_ = (next_ + 1) % tables_.size();
    table.active = false;
    table.count = 0;
    return table;
}

PoseTables& pose_tables() {
    return g_tables;
}

FitCounters& fit_counters() {
    return g_counters;
}

} // namespace ampleform
