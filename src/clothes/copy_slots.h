// The copies of poses the game makes for its loose cloth: a pose job poses a
// skeleton for an owner into a buffer of its own, and copy jobs copy that
// pose into further buffers, from which the sleeves are driven. For each
// owner of a shaped skeleton a slot remembers where the arm bones lie in its
// job buffers (the index maps), so that each copy gets the widened shoulders
// and the turned arms the pose has. The slots are shared by the game's
// worker threads under one spin flag, held only for a bounded piece of work.
#pragma once

#include "clothes/fit_math.h"
#include "clothes/fit_state.h"
#include "clothes/pose_table.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

namespace ampleform {

inline constexpr std::size_t kCopySlots = 8;
inline constexpr std::size_t kMostIndexMaps = 4;

// One arm of a slot: its bones (-1: none) and its upper arm's translation at
// rest and widened.
struct CopyArm {
    std::int32_t upper_arm = -1;
    std::int32_t forearm = -1;
    Vec3 rest{};
    Vec3 widened{};
    // +1 left, -1 right.
    float side = 0;
};

struct CopySlot {
    // 0 for a free slot.
    std::uint64_t owner = 0;
    std::uintptr_t pose_object = 0;
    // The index maps of the owner's jobs, oldest first.
    std::array<std::uintptr_t, kMostIndexMaps> index_maps{};
    std::int32_t map_count = 0;
    // Left, then right.
    std::array<CopyArm, 2> arms{};
    float arms_out = 0;
    // The skeleton's state while its arms keep off the hips; else null.
    FitState* state = nullptr;
    // The owner's jobs serve a skeleton that is not shaped too: its copies
    // can't be told apart, so they are left alone.
    bool shared = false;
};

// A pose job as its first argument gives it.
struct PoseJobSeen {
    std::uintptr_t pose_object = 0;
    std::uintptr_t index_map = 0;
    std::uint64_t owner = 0;
};

// A copy job as its first argument gives it.
struct CopyJobSeen {
    std::uintptr_t destination = 0;
    std::uint32_t size = 0;
    std::uint64_t owner = 0;
    bool ready = false;
};

class CopySlots {
  public:
    // holding: set while this thread holds the spin flag, so that whoever
    // catches a fault inside knows to let it go (release_after_fault).

    // After a pose job ran: the owner's slot takes the skeleton's record.
    void note_pose_job(const PoseTable* table, const PoseJobSeen& job, FitCounters& counters,
                       bool& holding);
    // After a copy job ran: the copy gets the widened shoulders and turned
    // arms of the owner's first slot that changes it.
    void patch_copy(const PoseTable* table, const CopyJobSeen& job, FitCounters& counters,
                    bool& holding);
    // After a rebuild with other skeletons: slots of the kept skeletons are
    // told apart again, every other one is cleared.
    void refresh_copy_slots(std::span<const std::uintptr_t> kept);
    void release_after_fault(bool& holding);

  private:
    void take(bool& holding);
    void release(bool& holding);
    CopySlot& slot_for(const PoseJobSeen& job);

    std::atomic<std::uint32_t> flag_{0};
    std::array<CopySlot, kCopySlots> slots_{};
};

// The copy at destination (size bytes) with the slot's arms: under the first
// of the slot's index maps that finds both arms at rest or both widened, the
// rest joints are widened and the arms turned. False when nothing changed.
bool apply_to_copy(std::uintptr_t destination, std::uint32_t size, const CopySlot& slot);

// The process's slots, which the copies' hooks and the rebuild share.
CopySlots& copy_slots();

} // namespace ampleform
