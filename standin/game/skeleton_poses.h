// How the game poses its skeletons: each pose object's transform buffer
// (local transforms, one more, model-space transforms, then each bone's slot),
// the first piece's parent table and the extra bones' table; and the three
// routines that work on them: the bone lookup (pose object in rcx, name hash
// in edx, an i32 preset to -1 in r8; returns a byte, non-zero when found, and
// writes the bone's index), the pose routine (pose object in rcx: poses the
// local transforms from the rest pose, the body's growth and a sway over
// frames, then the model-space ones) and the pose refresh (pose object in
// rcx: model-space transforms again from the local ones).
#pragma once

#include "game_heap.h"
#include "game_image.h"
#include "outfit.h"
#include "rotation.h"
#include "routine_switches.h"
#include "skeleton.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace standin {

inline constexpr std::uint64_t kBoneLookupOffset = 0x746E0;
inline constexpr std::uint64_t kPoseRefreshOffset = 0x4DA4DB0;
inline constexpr std::uint64_t kPoseRoutineOffset = 0x4DA5740;
// Their first bytes in build 1.0.2.1: eight pushes and a frame; the refresh's
// pushes and frame, then its test of the bone count, which skips the work
// for an empty skeleton.
inline constexpr std::uint8_t kBoneLookupStart[] = {0x41, 0x57, 0x41, 0x56, 0x41, 0x55, 0x41, 0x54,
                                                    0x56, 0x57, 0x55, 0x53, 0x48, 0x83, 0xEC, 0x38};
inline constexpr std::uint8_t kPoseRefreshStart[] = {
    0x56, 0x57, 0x48, 0x83, 0xEC, 0x28, 0x8B, 0x81, 0xD4, 0x01, 0x00, 0x00, 0x85, 0xC0, 0x7E, 0x4A};
inline constexpr std::uint8_t kPoseRoutineStart[] = {0x41, 0x57, 0x41, 0x56, 0x41, 0x55, 0x41,
                                                     0x54, 0x56, 0x57, 0x55, 0x53, 0x48, 0x81,
                                                     0xEC, 0x28, 0x01, 0x00, 0x00};

// A pose object's fields for posing (its pieces: skeleton.h).
inline constexpr std::size_t kTransformsField = 0x00;    // pointer to the transform buffer
inline constexpr std::size_t kExtraParentsField = 0x198; // pointer to the extra bones' parents
inline constexpr std::size_t kFirstPieceBonesField =
    0x1D0; // u32: bones the first piece's table covers
inline constexpr std::size_t kTransformCountField = 0x1D8; // u32
// The first piece's pointer to its i16 parents.
inline constexpr std::size_t kParentTableField = 0x40;
// A transform: rotation (x, y, z, w), translation and scale, 4 f32 each.
inline constexpr std::size_t kTransformSize = 48;
inline constexpr std::size_t kTranslationPart = 16;
inline constexpr std::size_t kScalePart = 32;

// A pose job's index map: an entry for each bone, the u16 float offsets of
// its translation and its rotation in the job's buffer, the top bit set for
// a bone not in it.
inline constexpr std::size_t kIndexEntrySize = 12;
inline constexpr std::size_t kIndexTranslationPart = 0;
inline constexpr std::size_t kIndexRotationPart = 2;
inline constexpr std::uint16_t kNotInBuffer = 0x8000;

// How the game's animation moves a skeleton from its bind pose now: the
// whole body carried along by the root's offset, and bones turned from their
// bind rotation (the turn applied in the parent's frame).
struct Motion {
    Float3 root_offset{};
    std::vector<std::pair<int, Float4>> turns; // bone index, turn
};

// Where a skeleton's pose lies in game memory.
struct SkeletonView {
    std::byte* pose_object = nullptr;
    std::byte* transforms = nullptr;
    std::uint32_t bones = 0;
    std::uint32_t transform_count = 0;
    std::vector<std::byte*> pieces;
    // Each bone's slot in the buffer; -1 for a bone without a transform.
    std::vector<int> slots;
    std::vector<BoneSetup> setups;

    // The bone of that name; throws when there is none.
    int bone(const std::string& name) const;
    // A bone's local and model-space translation now.
    Float3 local(int bone) const;
    Float3 model(int bone) const;
    Float4 local_rotation(int bone) const;
    Float4 model_rotation(int bone) const;
    // Where the game poses a bone with the body's value at drive, before any sway.
    Float3 posed_at(int bone, float drive) const;
};

class SkeletonPoses {
  public:
    SkeletonPoses(GameImage& image, GameHeap& heap, const RoutineSwitches& switches);
    ~SkeletonPoses();
    SkeletonPoses(const SkeletonPoses&) = delete;
    SkeletonPoses& operator=(const SkeletonPoses&) = delete;

    // Lays out the pose of the pose object for the pieces it was given (set
    // anew after a change of outfit), posed by the game's threads every frame
    // from here on. drive: the value the bones' growth follows (a body control
    // of the ped), or null for none.
    void attach(std::byte* pose_object, const std::vector<PieceSetup>& pieces, const float* drive);
    // From the next pose on, the skeleton moves so.
    void move(std::byte* pose_object, Motion motion);
    // From the next pose on the pose routine writes the skeleton's local
    // rotations and translations into a pose job's buffer too, where the
    // index map says: the game's own knowledge of the job, whatever the job's
    // fields say.
    void write_into_job(std::byte* pose_object, std::byte* buffer, const std::byte* index_map);
    // The game no longer poses the skeleton.
    void retire(const std::byte* pose_object);
    SkeletonView view(std::byte* pose_object) const;
    // The skeletons the game poses each frame.
    std::vector<std::byte*> posed() const;
    // The pose routine as the game calls it, through its first bytes.
    void pose(std::byte* pose_object) const;
    // How often the pose refresh routine ran, the game's own poses aside.
    std::uint64_t refreshes() const { return refreshes_.load(); }

  private:
    struct Animation;
    static void pose_part(std::byte* pose_object, const SkeletonPoses* self);
    static void refresh_part(std::byte* pose_object, SkeletonPoses* self);
    static void model_space(const std::byte* pose_object, std::byte* buffer,
                            std::uint32_t transforms, std::uint32_t bones);
    static std::uint8_t lookup_part(const std::byte* pose_object, std::uint32_t hash,
                                    std::int32_t* index, const SkeletonPoses* self);

    GameImage& image_;
    GameHeap& heap_;
    const RoutineSwitches& switches_;
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<Animation>> animations_;
    std::vector<std::byte*> posed_;
    std::atomic<std::uint64_t> refreshes_{0};
};

} // namespace standin
