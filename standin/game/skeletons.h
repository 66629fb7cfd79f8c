// The game's skeletons: a pose object with its transform buffer (local
// transforms, one more, model-space transforms, then each bone's slot),
// pieces with their bone records (rest transform, name hash, name), the first
// piece's parent table and the extra bones' table; and the three routines
// that work on them: the bone lookup (pose object in rcx, name hash in edx,
// an i32 preset to -1 in r8; returns a byte, non-zero when found, and writes
// the bone's index), the pose routine (pose object in rcx: poses the local
// transforms from the rest pose, the body's growth and a sway over frames,
// then the model-space ones) and the pose refresh (pose object in rcx:
// model-space transforms again from the local ones).
//
// A garment's piece lies 256 bytes into the game's record that owns it; a
// word of the record points to the record's start, and 144 bytes past that
// word lies a pointer to the model's text, "<name>.#" and more.
#pragma once

#include "game_heap.h"
#include "game_image.h"
#include "routine_switches.h"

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

// A pose object.
inline constexpr std::size_t kTransformsField = 0x00;    // pointer to the transform buffer
inline constexpr std::size_t kPieceCountField = 0x14;    // u32
inline constexpr std::size_t kPiecesField = 0x18;        // a pointer for each piece
inline constexpr std::size_t kExtraParentsField = 0x198; // pointer to the extra bones' parents
inline constexpr std::size_t kFirstPieceBonesField =
    0x1D0;                                            // u32: bones the first piece's table covers
inline constexpr std::size_t kBoneCountField = 0x1D4; // u32
inline constexpr std::size_t kTransformCountField = 0x1D8; // u32
inline constexpr std::size_t kMostPieces = 48;
// A piece.
inline constexpr std::size_t kBoneArrayField = 0x28;   // pointer to the bone records
inline constexpr std::size_t kParentTableField = 0x40; // first piece: pointer to its i16 parents
inline constexpr std::size_t kPieceBonesField = 0x6C;  // u16
// A bone record.
inline constexpr std::size_t kBoneRecordSize = 80;
inline constexpr std::size_t kRestTranslationField = 0x10; // 3 f32
inline constexpr std::size_t kNameHashField = 0x1C;        // u32
inline constexpr std::size_t kRestScaleField = 0x20;       // 3 f32
inline constexpr std::size_t kNameField = 0x30;            // pointer to the NUL-ended name
// A transform: rotation (x, y, z, w), translation and scale, 4 f32 each.
inline constexpr std::size_t kTransformSize = 48;
inline constexpr std::size_t kTranslationPart = 16;
inline constexpr std::size_t kScalePart = 32;

struct Float3 {
    float x = 0, y = 0, z = 0;
    bool operator==(const Float3&) const = default;
};

struct BoneSetup {
    std::string name;
    int parent = -1; // the parent's index in the skeleton; -1 for a root
    Float3 rest;     // translation from the parent, metres
    Float3 rest_scale{1, 1, 1};
    // The game poses the bone at rest x (1 + growth x the body's value): the
    // grown body moves its bones.
    float growth = 0;
    // Metres the bone sways along x over the frames, as an animation would.
    float sway = 0;
    // False: the game poses the bone again only when the body's value
    // changed, and leaves it as it is in the other frames.
    bool posed_each_frame = true;
    bool has_transform = true;
    bool name_readable = true; // false: the name pointer leads to an unmapped page
};

struct PieceSetup {
    std::vector<BoneSetup> bones;
    // A garment's model text ("<name>.#..."), held by the record that owns the
    // piece; empty for a piece with no such record (the body).
    std::string model_text;
};

struct SkeletonSetup {
    std::vector<PieceSetup> pieces;
};

// Where a skeleton lives in game memory.
struct SkeletonView {
    std::byte* pose_object = nullptr;
    std::byte* transforms = nullptr;
    std::uint32_t bones = 0;
    std::uint32_t transform_count = 0;
    std::vector<std::byte*> pieces;
    // Each bone's slot in the buffer; -1 for a bone without a transform.
    std::vector<int> slots;
    std::vector<std::string> names;

    // The bone of that name; throws when there is none.
    int bone(const std::string& name) const;
    // A bone's transform now, or a transform's part (kTranslationPart, kScalePart).
    Float3 local(int bone, std::size_t part = kTranslationPart) const;
    Float3 model(int bone) const;
    void set_local(int bone, const Float3& value, std::size_t part = kTranslationPart) const;
};

class Skeletons {
  public:
    Skeletons(GameImage& image, GameHeap& heap, const RoutineSwitches& switches);
    ~Skeletons();
    Skeletons(const Skeletons&) = delete;
    Skeletons& operator=(const Skeletons&) = delete;

    // A skeleton in game memory, posed by the game's threads every frame from
    // here on. drive: the value the bones' growth follows (a body control of
    // the ped), or null for none.
    SkeletonView build(const SkeletonSetup& setup, const float* drive);
    // The game no longer poses the skeleton (its ped was given another).
    void retire(const std::byte* pose_object);
    // The skeletons the game poses each frame.
    std::vector<std::byte*> posed() const;
    // The routines as the game calls them, through their first bytes.
    void pose(std::byte* pose_object) const;
    void refresh(std::byte* pose_object) const;
    bool lookup(std::byte* pose_object, std::uint32_t hash, std::int32_t& index) const;
    // How often the pose refresh routine ran, the game's own poses aside.
    std::uint64_t refreshes() const { return refreshes_.load(); }

  private:
    struct Animation;
    static void pose_part(std::byte* pose_object, const Skeletons* self);
    static void refresh_part(std::byte* pose_object, Skeletons* self);
    static void model_space(const std::byte* pose_object, std::byte* buffer,
                            std::uint32_t transforms, std::uint32_t bones);
    static std::uint8_t lookup_part(const std::byte* pose_object, std::uint32_t hash,
                                    std::int32_t* index, const Skeletons* self);

    GameImage& image_;
    GameHeap& heap_;
    const RoutineSwitches& switches_;
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<Animation>> animations_;
    std::vector<std::byte*> posed_;
    std::atomic<std::uint64_t> refreshes_{0};
};

} // namespace standin
