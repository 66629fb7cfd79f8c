#include "clothes/copy_slots.h"

#include "clothes/arm_step.h"
#include "clothes/arm_turn.h"
#include "clothes/job_buffer.h"

#include <algorithm>
#include <immintrin.h>

namespace ampleform {
namespace {

// Owner keys and buffers at or below this are none.
constexpr std::uint64_t kLeastKey = 0xFFFF;
constexpr float kSameTranslation = 1e-5f;

const FitRecord* record_of(const PoseTable& table, std::uintptr_t pose_object) {
    for (const FitRecord& record : table.in_use())
        if (record.pose_object == pose_object)
            return &record;
    return nullptr;
}

// The record's arm entries in order, at most two; an arm not found has no bone.
void take_arms(const FitRecord& record, CopySlot& slot) {
    std::size_t found = 0;
    for (const FitEntry& entry : record.in_use()) {
        if (!entry.arm)
            continue;
        CopyArm& arm = slot.arms[found];
        arm.upper_arm = entry.bone;
        arm.forearm = entry.forearm;
        arm.side = entry.side;
        arm.rest = entry.rest_translation;
        // As the pose hook widens the pose, so that a copy of it is known.
        arm.widened = widened_joint(entry.rest_translation, record.shoulder_width)
                          .value_or(entry.rest_translation);
        if (++found == slot.arms.size())
            return;
    }
    slot.arms[found].upper_arm = -1;
}

// Maps are kept oldest first; a new one past the last takes the oldest's place.
void remember_map(CopySlot& slot, std::uintptr_t index_map) {
    const auto held = slot.index_maps.begin() + slot.map_count;
    if (std::find(slot.index_maps.begin(), held, index_map) != held)
        return;
    if (slot.map_count == static_cast<std::int32_t>(kMostIndexMaps)) {
        std::shift_left(slot.index_maps.begin(), slot.index_maps.end(), 1);
        --slot.map_count;
    }
    slot.index_maps[static_cast<std::size_t>(slot.map_count++)] = index_map;
}

// Both arms of the copy as the slot knows them, under one index map.
struct ArmsInCopy {
    bool at_rest = true;
    bool widened = true;
    std::array<std::size_t, 2> translation_at{};
};

std::optional<ArmsInCopy> arms_in_copy(std::uintptr_t destination, std::uint32_t size,
                                       const CopySlot& slot, std::uintptr_t index_map) {
    ArmsInCopy arms;
    for (std::size_t side = 0; side < slot.arms.size(); ++side) {
        const CopyArm& arm = slot.arms[side];
        const std::optional<std::size_t> at =
            job_offset(index_map, arm.upper_arm, JobPart::translation);
        if (!at || *at + sizeof(Vec3) > size)
            return std::nullopt;
        const Vec3 held = job_value<Vec3>(destination, *at);
        arms.at_rest = arms.at_rest && close_to(held, arm.rest, kSameTranslation);
        arms.widened = arms.widened && close_to(held, arm.widened, kSameTranslation);
        arms.translation_at[side] = *at;
    }
    if (!arms.at_rest && !arms.widened)
        return std::nullopt;
    return arms;
}

// The least angle the arm is turned to, in degrees: what the hips ask for
// while the arms keep off them (the pose hook moves it as they go), else
// nothing more than arms out asks for; without either the arm stays.
std::optional<float> least_angle(const CopySlot& slot, const CopyArm& arm) {
    if (slot.state != nullptr)
        return std::atomic_ref(slot.state->least_angle[arm.side > 0 ? 0 : 1])
            .load(std::memory_order_relaxed);
    if (slot.arms_out > 0)
        return kArmNotPushed;
    return std::nullopt;
}

bool turn_arm(std::uintptr_t destination, std::uint32_t size, const CopySlot& slot,
              std::uintptr_t index_map, std::size_t side) {
    const CopyArm& arm = slot.arms[side];
    const std::optional<float> least = least_angle(slot, arm);
    if (!least || arm.forearm < 0)
        return false;
    const std::optional<std::size_t> upper =
        job_offset(index_map, arm.upper_arm, JobPart::rotation);
    const std::optional<std::size_t> forearm =
        job_offset(index_map, arm.forearm, JobPart::rotation);
    if (!upper || !forearm || *upper + sizeof(Quat) > size || *forearm + sizeof(Quat) > size)
        return false;
    Quat rotation = job_value<Quat>(destination, *upper);
    if (!arm_turn(rotation, job_value<Quat>(destination, *forearm), arm.side, slot.arms_out,
                  *least))
        return false;
    set_job_value(destination, *upper, rotation);
    return true;
}

constinit CopySlots g_slots;

} // namespace

bool apply_to_copy(std::uintptr_t destination, std::uint32_t size, const CopySlot& slot) {
    for (const CopyArm& arm : slot.arms)
        if (arm.upper_arm < 0)
            return false;
    for (std::int32_t m = 0; m < slot.map_count; ++m) {
        const std::uintptr_t index_map = slot.index_maps[static_cast<std::size_t>(m)];
        const std::optional<ArmsInCopy> arms = arms_in_copy(destination, size, slot, index_map);
        if (!arms)
            continue;
        bool changed = false;
        if (arms->at_rest) {
            for (std::size_t side = 0; side < slot.arms.size(); ++side) {
                const CopyArm& arm = slot.arms[side];
                set_job_value(destination, arms->translation_at[side], arm.widened);
                changed = changed || arm.widened != arm.rest;
            }
        }
        for (std::size_t side = 0; side < slot.arms.size(); ++side)
            changed = turn_arm(destination, size, slot, index_map, side) || changed;
        return changed;
    }
    return false;
}

void CopySlots::note_pose_job(const PoseTable* table, const PoseJobSeen& job, FitCounters& counters,
                              bool& holding) {
    if (table == nullptr || !table->active || job.pose_object == 0 || job.index_map == 0 ||
        job.owner == 0)
        return;
    const FitRecord* record = record_of(*table, job.pose_object);
    take(holding);
    if (record == nullptr) {
        for (CopySlot& slot : slots_) {
            if (slot.owner == job.owner && !slot.shared) {
                slot.shared = true;
                counters.shared_owners.fetch_add(1, std::memory_order_relaxed);
            }
        }
    } else if (moves_arms(*record)) {
        CopySlot& slot = slot_for(job);
        slot.arms_out = record->arms_out;
        slot.state = record->arm_gap > kArmGapOff ? record->state : nullptr;
        take_arms(*record, slot);
        remember_map(slot, job.index_map);
    }
    release(holding);
}

// The last slot of the job's skeleton, else the first free one, else the
// first; a slot of another owner starts afresh for this one.
CopySlot& CopySlots::slot_for(const PoseJobSeen& job) {
    CopySlot* chosen = nullptr;
    for (CopySlot& slot : slots_)
        if (slot.pose_object == job.pose_object)
            chosen = &slot;
    if (chosen == nullptr) {
        const auto free = std::find_if(slots_.begin(), slots_.end(),
                                       [](const CopySlot& slot) { return slot.pose_object == 0; });
        chosen = free != slots_.end() ? &*free : &slots_[0];
    }
    if (chosen->owner != job.owner) {
        *chosen = CopySlot{};
        chosen->owner = job.owner;
        chosen->pose_object = job.pose_object;
    }
    return *chosen;
}

void CopySlots::patch_copy(const PoseTable* table, const CopyJobSeen& job, FitCounters& counters,
                           bool& holding) {
    if (table == nullptr || !table->active || job.owner <= kLeastKey ||
        job.destination <= kLeastKey || job.destination % 4 != 0 || !job.ready)
        return;
    take(holding);
    for (const CopySlot& slot : slots_) {
        if (slot.owner == job.owner && !slot.shared &&
            apply_to_copy(job.destination, job.size, slot)) {
            counters.in_copies.fetch_add(1, std::memory_order_relaxed);
            break;
        }
    }
    release(holding);
}

void CopySlots::refresh_copy_slots(std::span<const std::uintptr_t> kept) {
    bool holding = false;
    take(holding);
    for (CopySlot& slot : slots_) {
        if (std::find(kept.begin(), kept.end(), slot.pose_object) != kept.end())
            slot.shared = false;
        else
            slot = CopySlot{};
    }
    release(holding);
}

void CopySlots::release_after_fault(bool& holding) {
    if (holding)
        release(holding);
}

void CopySlots::take(bool& holding) {
    while (flag_.exchange(1, std::memory_order_acquire) != 0)
        _mm_pause();
    holding = true;
    // In memory before any read that may fault, for the guard's catcher to see.
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

void CopySlots::release(bool& holding) {
    holding = false;
    flag_.store(0, std::memory_order_release);
}

CopySlots& copy_slots() {
    return g_slots;
}

} // namespace ampleform
