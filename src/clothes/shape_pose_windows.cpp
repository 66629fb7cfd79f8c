/*
 * Finds the published record for a pose object, checks the object's counts and piece hash against
 * it, then changes the local transforms in place. The belly is restored first, the arm push runs
 * before the entries and the belly step after them; the refresh follows once, only if a step
 * reported a change. PoseInHand is filled in along the way, so put_game_pose_back can undo a run
 * that stopped partway, from the source and written values kept in the record's entries.
 */
#include "clothes/shape_pose.h"

#include "clothes/arm_push.h"
#include "clothes/arm_step.h"
#include "clothes/belly_swing.h"
#include "clothes/move_step.h"
#include "clothes/shoulder_follow.h"
#include "clothes/skeleton_hash.h"

#include <array>
#include <chrono>
#include <cstring>

namespace ampleform {
namespace {

// Copies the bytes out, so the address needs no alignment for T; it must be readable, as nothing
// is checked here.
template <typename T>
T field(std::uintptr_t object, std::size_t offset) {
    T value;
    std::memcpy(&value, reinterpret_cast<const void*>(object + offset), sizeof value);
    return value;
}

FitRecord* record_for(PoseTable& table, std::uintptr_t pose_object) {
    for (FitRecord& record : table.in_use())
        if (record.pose_object == pose_object)
            return &record;
    return nullptr;
}

// The steady clock is the performance counter here.
std::int64_t now_us() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

void shape_pose(const PoseTables& tables, FitCounters& counters, std::uintptr_t refresh_routine,
                const PoseJobWalk& walk, PoseInHand& pose) {
    PoseTable* table = tables.published();
    if (table == nullptr || table->count < 1)
        return;
    FitRecord* record = record_for(*table, pose.pose_object);
    if (record == nullptr)
        return;
    const auto buffer = field<std::uintptr_t>(pose.pose_object, kSkeletonTransformsField);
    const auto pieces = field<std::uint32_t>(pose.pose_object, kSkeletonPieceCountField);
    const auto bones = field<std::uint32_t>(pose.pose_object, kSkeletonBoneCountField);
    const auto transforms = field<std::uint32_t>(pose.pose_object, kSkeletonTransformCountField);
    // These checks come before the counts are used: pieces bounds the copy into the fixed array
    // below, and transforms places the slot table in the buffer.
    if (buffer == 0 || transforms < 1 || transforms > kMostSkeletonTransforms ||
        bones != static_cast<std::uint32_t>(record->bone_count) || pieces > kMostSkeletonPieces)
        return;
    std::array<std::uint64_t, kMostSkeletonPieces> piece_addresses;
    std::memcpy(piece_addresses.data(),
                reinterpret_cast<const void*>(pose.pose_object + kSkeletonPiecesField),
                pieces * sizeof(std::uint64_t));
    if (skeleton_hash({piece_addresses.data(), pieces}) != record->skeleton_hash)
        return;

    // Set after the last check and before the first write to the pose: a fault earlier leaves
    // record null, and put_game_pose_back then has nothing to undo.
    pose.record = record;
    pose.view = {reinterpret_cast<GameTransform*>(buffer),
                 reinterpret_cast<const std::int16_t*>(buffer + slot_table_offset(transforms)),
                 transforms, record->bone_count};
    belly_restore(*record, pose.view);
    PoseMoves moves;
    bool changed = false;
    const bool push_active = record->arm_gap > kArmGapOff && record->state != nullptr;
    if (push_active)
        arm_push(*record, pose.view, *record->state, now_us());
    // Looked for once, at the first arm entry.
    bool job_looked_for = false;
    // A copy the loop keeps in registers: its writes into the pose could
    // otherwise be the view's fields for all the compiler knows.
    const PoseView view = pose.view;
    ShoulderFollows follows(*record, view);
    for (FitEntry& entry : record->in_use()) {
        GameTransform* local = view.local(entry.bone);
        if (local == nullptr)
            continue;
        if (entry.arm && !job_looked_for) {
            // Set before the search, so a search that finds nothing is not repeated for the next
            // arm entry.
            job_looked_for = true;
            if (walk.stub != nullptr)
                if (const std::optional<PoseJobBuffer> found = pose_job_of(walk, pose.pose_object))
                    pose.job.emplace(*found);
        }
        // Each step stands left of the ||, so it runs even when changed is already true; the other
        // way round, the first change would skip every later entry's step.
        if (entry.arm)
            changed = arm_step(*record, entry, *local, view.local(entry.forearm), push_active,
                               counters, pose.job ? &*pose.job : nullptr) ||
                      changed;
        else if (entry.follow > 0)
            changed = move_step(entry, *local, moves, follows.of(entry)) || changed;
        else // most garment bones follow no shoulder
            changed = move_step(entry, *local, moves) || changed;
    }
    if (record->belly_amount > 0 && record->state != nullptr && record->belly_follow_count > 0)
        changed = belly_step(*record, pose.view, *record->state, now_us(), counters.belly_swing) ||
                  changed;
    if (changed)
        reinterpret_cast<void (*)(std::uintptr_t)>(refresh_routine)(pose.pose_object);
    // Other records' poses leave the counters alone. The two stores are independent, so a reader
    // may see one new value beside an old one.
    if (record == &table->records[0]) {
        counters.moved_off.store(moves.off_body, std::memory_order_relaxed);
        counters.skin_in.store(moves.skin_in, std::memory_order_relaxed);
    }
}

void put_game_pose_back(const PoseInHand& pose) {
    if (pose.job)
        pose.job->put_back();
    if (pose.record == nullptr)
        return;
    belly_restore(*pose.record, pose.view);
    for (const FitEntry& entry : pose.record->in_use()) {
        GameTransform* local = pose.view.local(entry.bone);
        if (local == nullptr)
            continue;
        // Each part goes back only while it still equals what the entry wrote: if the entry wrote
        // x as 0.12 and the pose now holds 0.10, the 0.10 stays.
        if (entry.translation_written && translation_of(*local) == entry.written_translation)
            set_translation(*local, entry.source_translation);
        if (entry.scale_written && scale_of(*local) == entry.written_scale)
            set_scale(*local, entry.source_scale);
        if (entry.rotation_written && rotation_of(*local) == entry.written_rotation)
            set_rotation(*local, entry.source_rotation);
    }
}

} // namespace ampleform
