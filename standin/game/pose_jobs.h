// How the game makes copies of poses for its loose cloth: a pose job runs the
// pose routine for an owner, which writes the pose (each bone's local
// rotation and translation) into the job's buffer too, where the job's index
// map says; copy jobs then copy that buffer into further buffers. The pose
// job routine (the job in rcx) calls the pose routine with rbx the pose
// object, rsi the job buffer and rdi the index map, and the call returns to
// game+0x48AB43B; the copy job routine (the job in rcx) copies when the job
// is ready. A skeleton with jobs is posed through them by the game's threads.
#pragma once

#include "game_heap.h"
#include "game_image.h"
#include "skeleton_poses.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace standin {

inline constexpr std::uint64_t kPoseJobOffset = 0x48AB3F0;
inline constexpr std::uint64_t kCopyJobOffset = 0x48ADB00;
// Where the pose job routine's call of the pose routine returns to.
inline constexpr std::uint64_t kPoseJobReturnOffset = 0x48AB43B;
// Their first bytes in build 1.0.2.1: the pose job's five pushes, frame and
// its read of the owner; the copy job's eight pushes and frame.
inline constexpr std::uint8_t kPoseJobStart[] = {0x41, 0x57, 0x41, 0x56, 0x56, 0x57, 0x53, 0x48,
                                                 0x83, 0xEC, 0x30, 0x48, 0x8B, 0x41, 0x40};
inline constexpr std::uint8_t kCopyJobStart[] = {0x41, 0x57, 0x41, 0x56, 0x41, 0x55, 0x41, 0x54,
                                                 0x56, 0x57, 0x55, 0x53, 0x48, 0x83, 0xEC, 0x38};

// A pose job's fields; the buffer's is the stand-in's own.
inline constexpr std::size_t kJobPoseObjectField = 0x30;
inline constexpr std::size_t kJobIndexMapField = 0x38;
inline constexpr std::size_t kJobOwnerField = 0x40;
inline constexpr std::size_t kJobBufferField = 0x48;
// A copy job's fields; the source's is the stand-in's own. The game copies
// to where it knows the copy to go, whatever the destination's field says.
inline constexpr std::size_t kCopyDestinationField = 0x28;
inline constexpr std::size_t kCopySourceField = 0x30;
inline constexpr std::size_t kCopyReadyField = 0x40;
inline constexpr std::size_t kCopySizeField = 0x50;
inline constexpr std::size_t kCopyOwnerField = 0x58;

// One skeleton's jobs as laid out in game memory.
struct PoseJobView {
    std::byte* job = nullptr;
    std::byte* index_map = nullptr;
    std::byte* buffer = nullptr;
    std::uint32_t buffer_size = 0;
    std::vector<std::byte*> copy_jobs;
    std::vector<std::byte*> copies; // each copy job's destination

    // Where the bone's translation and rotation lie in each buffer; throws
    // for a bone not in them.
    std::size_t translation_at(int bone) const;
    std::size_t rotation_at(int bone) const;
};

class PoseJobs {
  public:
    PoseJobs(GameImage& image, GameHeap& heap, SkeletonPoses& poses);
    PoseJobs(const PoseJobs&) = delete;
    PoseJobs& operator=(const PoseJobs&) = delete;

    // From the next frame on the skeleton is posed through a pose job of the
    // owner, then copied by as many copy jobs. Every bone with a transform is
    // in the buffers.
    PoseJobView add_jobs(std::byte* pose_object, std::uint64_t owner, int copies);
    // The skeleton's jobs, run as the game's threads run them; false when it
    // has none.
    bool run(std::byte* pose_object) const;
    // The routines as the game calls them, through their first bytes.
    void run_pose_job(std::byte* job) const;
    void run_copy_job(std::byte* job) const;

  private:
    static void copy_job_part(std::byte* job, const PoseJobs* self);

    GameImage& image_;
    GameHeap& heap_;
    SkeletonPoses& poses_;
    mutable std::mutex mutex_;
    std::map<const std::byte*, PoseJobView> jobs_;
};

} // namespace standin
