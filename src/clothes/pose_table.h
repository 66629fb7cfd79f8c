// What the clothes fit on the tick publishes for the pose hook: for each
// skeleton it shapes, a record of bone entries that the hook applies to every
// pose of that skeleton on the game's threads, right after the game posed it.
#pragma once

#include "clothes/fit_math.h"
#include "clothes/fit_state.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

namespace ampleform {

inline constexpr std::size_t kMaxFitRecords = 8;
inline constexpr std::size_t kMaxFitEntries = 1024;
inline constexpr std::size_t kMaxBellyFollowEntries = 160;
// An arm gap that keeps the arms where the game has them.
inline constexpr float kArmGapOff = -1000.0f;

// One bone of a record. No member initialisers: three tables of them live
// for the process as zeroed storage; make_move_entry makes an entry. The move
// step reads and writes its first six rows four floats at a time, so each
// row starts on 16 bytes: a value the step writes, with four bytes of room
// after it, then each rest with the float the step reads beside it.
struct alignas(16) FitEntry {
    // What the game gave the bone as last seen, and what the move step wrote
    // last; valid while the flag below is set.
    alignas(16) Vec3 source_translation;
    alignas(16) Vec3 written_translation;
    alignas(16) Vec3 source_scale;
    alignas(16) Vec3 written_scale;
    // The bone in the skeleton's bind data.
    alignas(16) Vec3 rest_translation;
    // How much of the bone's move away from rest is added (above 0) or taken back.
    float gain;
    Vec3 rest_scale;
    // The largest change of each scale component.
    float scale_limit;
    // An upper arm, turned and widened, rather than a bone moved.
    bool arm;
    // The entry's move counts as skin going in.
    bool skin;
    bool translation_written;
    bool scale_written;
    // The share of the shoulder width the bone follows (0: none), with the
    // parent and the clavicle the follow is worked out from.
    float follow;
    std::int32_t follow_parent;
    std::int32_t follow_clavicle;
    std::int32_t bone;
    // Arm entries only from here on, after all that the move step reads: +1
    // left, -1 right, and the forearm's bone (-1: none).
    float side;
    std::int32_t forearm;
    // Arm entries: the rotation the game gave the upper arm in the latest
    // pose and the turn written over it; valid while the flag is set.
    Quat source_rotation;
    Quat written_rotation;
    bool rotation_written;
};

FitEntry make_move_entry(std::int32_t bone, float gain, float scale_limit, bool skin,
                         const Vec3& rest_translation, const Vec3& rest_scale);

// A skin or garment bone over the belly that the belly's swing moves.
struct BellyFollowEntry {
    std::int32_t bone;
    std::int32_t parent;
    // The share of the swing it takes, and where between the upper (0) and
    // the lower (1) belly point it follows.
    float weight;
    float blend;
    // The bone's translation before the last write, and what was written;
    // valid while the flag is set.
    Vec3 saved_translation;
    Vec3 written_translation;
    bool written;
};

// A point of a character's hip surface, in millimetres of its rest model
// frame for the left side (x out, y front to back, z up), carried by up to
// five hip bones; the weights are percent and add up to 100.
struct HipPoint {
    std::int16_t x, y, z;
    struct Weight {
        std::uint8_t hip_bone;
        std::uint8_t percent;
    };
    std::array<Weight, 5> weights;
};
static_assert(sizeof(HipPoint) == 16);

inline constexpr std::size_t kHipPoints = 72;
// The points in rows, each a loop at one height.
inline constexpr std::size_t kHipRows = 9;
inline constexpr std::size_t kHipRowPoints = 8;
inline constexpr std::size_t kHipBones = 22;
inline constexpr std::size_t kHipPointWeights = 5;

enum class ArmBone { upper_arm, forearm, hand, clavicle };
inline constexpr std::size_t kArmBones = 4;

// A weight that carries a hip point: the point's offset in the weight's bone's
// frame at rest and the weight's share, one register's four floats as the
// arms' push reads them.
struct alignas(16) HipTerm {
    Vec3 offset;
    float share;
};

// A box around the offsets a hip bone carries of some points, on the rest
// model's axes as seen from the bone's frame: its centre and half its extent
// along each of them.
struct HipBox {
    alignas(16) std::array<float, 4> centre;
    alignas(16) std::array<float, 4> half;
};
// Room for every row's boxes with the rows below it: each character's points
// need 95, their lower rows weighed on fewer bones.
inline constexpr std::size_t kMaxHipBoxes = 96;

// One arm's bones and the hip points it keeps off, as the rebuild found them.
struct ArmPushSide {
    std::array<std::int32_t, kArmBones> arm_bones;
    // -1 for a hip bone the points do not use.
    std::array<std::int32_t, kHipBones> hip_bones;
    // Every hip bone used was found with its rest transform.
    bool valid;
    // Point by point, each point's weights in their order, those of no share
    // left out; beside them each one's hip bone, and how many each point has.
    std::array<HipTerm, kHipPoints * kHipPointWeights> hip_terms;
    std::array<std::uint8_t, kHipPoints * kHipPointWeights> hip_term_bones;
    std::array<std::uint8_t, kHipPoints> hip_term_counts;
    // For each row from the second on, a box for each hip bone around all it
    // carries of that row and the rows below, and beside each its bone: row
    // r's from hip_box_starts[r] to hip_box_starts[r + 1]; none at all when
    // they do not fit.
    std::array<HipBox, kMaxHipBoxes> hip_boxes;
    std::array<std::uint8_t, kMaxHipBoxes> hip_box_bones;
    std::array<std::uint8_t, kHipRows + 1> hip_box_starts;
    // The rest model's axes in each hip bone's frame, along which its boxes
    // lie: at rest they turn with the body, not each bone, and stay tight.
    std::array<std::array<std::array<float, 4>, 3>, kHipBones> hip_box_axes;

    std::int32_t bone(ArmBone which) const { return arm_bones[static_cast<std::size_t>(which)]; }
};

enum class BellyBone { stomach, stomach_low, stomach_parent, stomach_low_parent };

// One shaped skeleton: the pose object it is for, what that object must
// still hold for the record to apply, and its entries.
struct FitRecord {
    // Metres each upper arm joint moves out, and the least turn of the arms
    // away from the body in radians.
    float shoulder_width;
    float arms_out;
    // The belly's swing (0: none) and its spring.
    float belly_amount;
    float spring_frequency;
    float damping_ratio;
    // The skeleton's own state; null for none.
    FitState* state;
    std::array<std::int32_t, 4> belly_bones;
    std::int32_t belly_follow_count;
    std::array<BellyFollowEntry, kMaxBellyFollowEntries> belly_follow;
    // Metres the forearms keep off the hips; kArmGapOff for not at all.
    float arm_gap;
    // Left, then right.
    std::array<ArmPushSide, 2> arm_push;
    // The character's hip surface; null for none.
    const HipPoint* hip_points;
    std::uintptr_t pose_object;
    std::uint64_t skeleton_hash;
    std::int32_t bone_count;
    std::int32_t entry_count;
    std::array<FitEntry, kMaxFitEntries> entries;

    // A record for the skeleton with no entries and nothing of the arms and
    // the belly: its table may have held another skeleton before.
    void begin(std::uintptr_t skeleton, std::uint64_t hash, std::int32_t bones);

    std::int32_t belly_bone(BellyBone which) const {
        return belly_bones[static_cast<std::size_t>(which)];
    }
    std::span<BellyFollowEntry> belly_follow_in_use() {
        return {belly_follow.data(), static_cast<std::size_t>(belly_follow_count)};
    }
    std::span<const BellyFollowEntry> belly_follow_in_use() const {
        return {belly_follow.data(), static_cast<std::size_t>(belly_follow_count)};
    }

    bool full() const { return entry_count >= static_cast<std::int32_t>(kMaxFitEntries); }
    void add(const FitEntry& entry) { entries[static_cast<std::size_t>(entry_count++)] = entry; }
    std::span<FitEntry> in_use() { return {entries.data(), static_cast<std::size_t>(entry_count)}; }
    std::span<const FitEntry> in_use() const {
        return {entries.data(), static_cast<std::size_t>(entry_count)};
    }
};

// The record widens the shoulders or turns or pushes the arms.
inline bool moves_arms(const FitRecord& record) {
    return record.shoulder_width != 0 || record.arms_out > 0 || record.arm_gap > kArmGapOff;
}

struct PoseTable {
    // Some record widens the shoulders or turns or pushes the arms.
    bool active;
    std::int32_t count;
    std::array<FitRecord, kMaxFitRecords> records;

    std::span<FitRecord> in_use() { return {records.data(), static_cast<std::size_t>(count)}; }
    std::span<const FitRecord> in_use() const {
        return {records.data(), static_cast<std::size_t>(count)};
    }
};

// Three tables filled in turn, so that the one being filled was published two
// rebuilds ago (at least 0.2 seconds): no pose can still be reading it. The
// newest is published with one atomic store; null means nothing to do.
class PoseTables {
  public:
    // The table to fill next, emptied.
    PoseTable& take_next();
    void publish(PoseTable& table) { published_.store(&table, std::memory_order_release); }
    void unpublish() { published_.store(nullptr, std::memory_order_release); }
    // For the pose hook: the entries of the published table are the poses'.
    PoseTable* published() const { return published_.load(std::memory_order_acquire); }

    // A fault while posing: nothing is published any more, and the fit stays
    // off until the game is restarted.
    void fault_while_posing() {
        published_.exchange(nullptr, std::memory_order_acq_rel);
        faulted_.store(true, std::memory_order_release);
    }
    bool faulted_while_posing() const { return faulted_.load(std::memory_order_acquire); }

  private:
    std::array<PoseTable, 3> tables_;
    std::size_t next_ = 0;
    std::atomic<PoseTable*> published_{nullptr};
    std::atomic<bool> faulted_{false};
};

// What the poses report, read by the summary line and the Clothes Fit Now row.
struct FitCounters {
    // Metres, from the latest pose of the published table's first record.
    std::atomic<float> moved_off{0};
    std::atomic<float> skin_in{0};
    std::atomic<std::uint32_t> arms_in_frame{0};
    std::atomic<std::uint32_t> in_copies{0};
    std::atomic<std::uint32_t> turned{0};
    // Metres; the largest since the summary line took it back to 0.
    std::atomic<float> belly_swing{0};
    std::atomic<std::uint32_t> shared_owners{0};
    // Set by a fault inside a copy of a pose; copies are left alone after it.
    std::atomic<bool> copies_faulted{false};
};

// The process's tables and counters, which the pose hook reads.
PoseTables& pose_tables();
FitCounters& fit_counters();

} // namespace ampleform
