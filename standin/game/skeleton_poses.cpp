/*
 * Animates skeletons behind three routines placed in the game image: pose, refresh and bone
 * lookup. attach, called after the pieces are set, numbers the bones, allocates the transform
 * buffer and parent tables, and leaves a pointer to the skeleton's Animation in the pose object,
 * where the other methods find it. Each pose writes local transforms from the rest pose, the body
 * value and the motion, copies them to a job buffer if one is set, then derives the model-space
 * ones. A refresh repeats that last step alone, from the pose object's own fields.
 */
#include "skeleton_poses.h"

#include "model_transform.h"
#include "placed_routine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <stdexcept>

namespace standin {
namespace {

// Where the stand-in keeps, past the fields the plug-in reads, what its pose
// routine animates the skeleton with.
constexpr std::size_t kAnimationField = 0x1E0;
constexpr Reg kRefreshPushes[] = {Reg::rsi, Reg::rdi};
// Where the refresh's test of the bone count jumps to when there are none.
constexpr std::size_t kRefreshSkipTarget = sizeof kPoseRefreshStart + 0x4A;
constexpr float kSwayStep = 0.5f; // radians a frame

// Emits the refresh routine so that its first bytes equal kPoseRefreshStart: the prologue covers
// the first of them and the rest are copied as they stand. Those bytes hold a jump of fixed
// length, so the epilogue has to begin exactly at kRefreshSkipTarget. The int3 padding fills the
// gap up to there, and the jmp carries the normal path over it.
void place_refresh(GameImage& image, const void* handler, const void* self) {
    CodeBuilder code(image.address(kPoseRefreshOffset));
    const auto done = code.label();
    prologue(code, kRefreshPushes, 0x28);
    code.bytes(std::span(kPoseRefreshStart).subspan(code.size())); // the bone count test
    call_part(code, Reg::rdx, handler, self);
    code.jmp(done);
    while (code.size() < kRefreshSkipTarget) {
        code.bytes({0xCC});
    }
    code.bind(done);
    epilogue(code, kRefreshPushes, 0x28);
    code.end_function();
    check_start(code, kPoseRefreshStart);
    image.place(code);
}

std::byte* transform_at(std::byte* transforms, std::size_t index, std::size_t part) {
    return transforms + index * kTransformSize + part;
}

// Each bone of the map with a transform: its local rotation and translation.
void write_job(const std::byte* buffer, const std::int16_t* slots, std::uint32_t bones,
               std::byte* job_buffer, const std::byte* map) {
    // The map needs an entry for every bone, even one without a transform, since the entry is read
    // before the slot is tested. The entry's two positions count floats, not bytes: 12 means byte
    // 48. If either is marked kNotInBuffer, neither part is written.
    for (std::uint32_t bone = 0; bone < bones; ++bone) {
        const std::byte* entry = map + kIndexEntrySize * bone;
        const auto translation = get<std::uint16_t>(entry + kIndexTranslationPart);
        const auto rotation = get<std::uint16_t>(entry + kIndexRotationPart);
        if (slots[bone] < 0 || ((translation | rotation) & kNotInBuffer) != 0) {
            continue;
        }
        const std::byte* local = buffer + static_cast<std::size_t>(slots[bone]) * kTransformSize;
        std::memcpy(job_buffer + std::size_t{rotation} * sizeof(float), local, sizeof(Float4));
        std::memcpy(job_buffer + std::size_t{translation} * sizeof(float), local + kTranslationPart,
                    sizeof(Float3));
    }
}

Float3 read3(const std::byte* at) {
    return get<Float3>(at);
}

void write3(std::byte* at, const Float3& value) {
    put(at, value);
}

} // namespace

// motion_mutex guards the motion and the job buffer with its map, which other threads may change
// between poses. frames and last_drive are used outside it, so a skeleton must be posed by one
// thread at a time. A null drive counts as a body value of 0; any other must stay readable as long
// as the skeleton is posed.
struct SkeletonPoses::Animation {
    std::mutex motion_mutex;
    Motion motion;
    std::vector<BoneSetup> bones;
    std::vector<int> parents;
    std::byte* buffer = nullptr;
    std::uint32_t transforms = 0;
    const float* drive = nullptr;
    float last_drive = 0;
    std::byte* job_buffer = nullptr;
    const std::byte* job_map = nullptr;
    std::uint64_t frames = 0;
};

// The position in setups is the skeleton-wide bone index. Of several bones with one name the first
// is returned, the same one attach picks as a parent.
int SkeletonView::bone(const std::string& name) const {
    for (std::size_t i = 0; i < setups.size(); ++i) {
        if (setups[i].name == name) {
            return static_cast<int>(i);
        }
    }
    throw std::invalid_argument("no bone " + name);
}

// The bone must have a transform, as slot -1 stands for none; the same holds for the three readers
// below.
Float3 SkeletonView::local(int bone) const {
    return read3(
        transform_at(transforms, static_cast<std::size_t>(slots.at(bone)), kTranslationPart));
}

Float3 SkeletonView::model(int bone) const {
    // Model-space transforms follow the local ones and one spare: with 3 transforms, slot 2 has
    // its local transform at 2 and its model one at 3 + 1 + 2 = 6.
    return read3(transform_at(transforms, transform_count + 1 + slots.at(bone), kTranslationPart));
}

Float4 SkeletonView::local_rotation(int bone) const {
    return get<Float4>(transform_at(transforms, static_cast<std::size_t>(slots.at(bone)), 0));
}

Float4 SkeletonView::model_rotation(int bone) const {
    return get<Float4>(transform_at(transforms, transform_count + 1 + slots.at(bone), 0));
}

// Uses the growth formula of pose_part but leaves out sway and the motion's root offset, so it
// equals the local translation when those are zero. A growth of 0.2 at drive 0.5 lengthens the
// translation by 1.1.
Float3 SkeletonView::posed_at(int bone, float drive) const {
    const BoneSetup& setup = setups.at(static_cast<std::size_t>(bone));
    const float grown = 1 + setup.growth * drive;
    return {setup.translation[0] * grown, setup.translation[1] * grown,
            setup.translation[2] * grown};
}

SkeletonPoses::SkeletonPoses(GameImage& image, GameHeap& heap, const RoutineSwitches& switches)
    : image_(image), heap_(heap), switches_(switches) {
    // The register named here carries this as the C++ part's last argument: r9 is the fourth for
    // the lookup, rdx the second for the other two. The object must therefore stay at its address
    // while the routines can be called.
    place_plain(image, kBoneLookupOffset, kBoneLookupStart, 0x38, Reg::r9,
                reinterpret_cast<const void*>(&lookup_part), this);
    place_plain(image, kPoseRoutineOffset, kPoseRoutineStart, 0x128, Reg::rdx,
                reinterpret_cast<const void*>(&pose_part), this);
    place_refresh(image, reinterpret_cast<const void*>(&refresh_part), this);
}

// Defined here because destroying the owned Animations needs their complete type.
SkeletonPoses::~SkeletonPoses() = default;

// Needs the same pieces that set_pieces gave the pose object. An unknown parent throws before the
// pose object is touched. Attaching again makes a new buffer and a new Animation without motion or
// job buffer; the earlier Animation stays alive for whoever still uses it.
void SkeletonPoses::attach(std::byte* pose_object, const std::vector<PieceSetup>& pieces,
                           const float* drive) {
    auto animation = std::make_unique<Animation>();
    animation->drive = drive;
    std::map<std::string, int> index_of;
    for (const PieceSetup& piece : pieces) {
        for (const BoneSetup& bone : piece.bones) {
            const int index = static_cast<int>(animation->bones.size());
            // Parents are looked up among the bones already read, so a parent's index is always
            // lower than its child's. model_space relies on that order.
            int parent = index == 0 ? -1 : 0; // the skeleton's first bone, unless named
            if (!bone.parent.empty()) {
                const auto found = index_of.find(bone.parent);
                if (found == index_of.end()) {
                    throw std::invalid_argument("the parent of " + bone.name + " comes later");
                }
                parent = found->second;
            }
            // A repeated name keeps its first index, so later children hang from the first bone of
            // that name.
            index_of.try_emplace(bone.name, index);
            animation->bones.push_back(bone);
            animation->parents.push_back(parent);
        }
    }
    const auto bones = static_cast<std::uint32_t>(animation->bones.size());
    std::uint32_t transforms = 0;
    for (const BoneSetup& bone : animation->bones) {
        transforms += bone.has_transform ? 1 : 0;
    }
    // Slots from the last bone to the first, so a bone's slot is never its index.
    std::vector<int> slots(bones, -1);
    // Bones with a transform, without, with, with get the slots 2, -1, 1, 0.
    int next_slot = static_cast<int>(transforms);
    for (std::uint32_t i = 0; i < bones; ++i) {
        if (animation->bones[i].has_transform) {
            slots[i] = --next_slot;
        }
    }
    // For 3 transforms: local ones at 0 to 2, a spare at 3, model ones at 4 to 6, then at 7 the
    // table with a 16-bit slot for each bone.
    std::byte* buffer =
        heap_.allocate((2 * std::size_t{transforms} + 1) * kTransformSize + 2 * bones);
    const float identity[4] = {0, 0, 0, 1};
    // A rotation read before the first pose is then a valid unit quaternion.
    for (std::uint32_t s = 0; s < 2 * transforms + 1; ++s) {
        put(transform_at(buffer, s, 0), identity);
    }
    auto* slot_table =
        reinterpret_cast<std::int16_t*>(transform_at(buffer, 2 * std::size_t{transforms} + 1, 0));
    for (std::uint32_t i = 0; i < bones; ++i) {
        slot_table[i] = static_cast<std::int16_t>(slots[i]);
    }
    // The first piece's table gives its own bones' parents, the pose object's
    // table those of every later bone.
    const auto first_piece_bones =
        static_cast<std::uint32_t>(pieces.empty() ? 0 : pieces[0].bones.size());
    // At least one entry is allocated, so neither table is empty when there are no bones for it.
    auto* first_parents =
        reinterpret_cast<std::int16_t*>(heap_.allocate(2 * std::max(first_piece_bones, 1u)));
    auto* extra_parents = reinterpret_cast<std::int16_t*>(
        heap_.allocate(2 * std::max(bones - first_piece_bones, 1u)));
    for (std::uint32_t i = 0; i < bones; ++i) {
        const auto parent = static_cast<std::int16_t>(animation->parents[i]);
        (i < first_piece_bones ? first_parents[i] : extra_parents[i - first_piece_bones]) = parent;
    }
    // The piece pointer is read back from the pose object, which is why the pieces must be set
    // first.
    if (!pieces.empty()) {
        put(get<std::byte*>(pose_object + kPieceListField) + kParentTableField, first_parents);
    }
    put(pose_object + kExtraParentsField, extra_parents);
    put(pose_object + kTransformsField, buffer);
    put(pose_object + kFirstPieceBonesField, first_piece_bones);
    put(pose_object + kTransformCountField, transforms);
    animation->buffer = buffer;
    animation->transforms = transforms;
    put(pose_object + kAnimationField, animation.get());

    // The pose object is complete before it is listed, so a thread that takes it from posed() for
    // the first time can pose it at once.
    std::lock_guard lock(mutex_);
    animations_.push_back(std::move(animation));
    if (std::find(posed_.begin(), posed_.end(), pose_object) == posed_.end()) {
        posed_.push_back(pose_object);
    }
}

// Slots and piece pointers are copied, but transforms points to the live buffer, so a view shows
// later poses too. After another attach, an old view goes on reading the old buffer.
SkeletonView SkeletonPoses::view(std::byte* pose_object) const {
    const auto* animation = get<const Animation*>(pose_object + kAnimationField);
    SkeletonView view;
    view.pose_object = pose_object;
    view.transforms = animation->buffer;
    view.bones = static_cast<std::uint32_t>(animation->bones.size());
    view.transform_count = animation->transforms;
    view.setups = animation->bones;
    const auto* slots = reinterpret_cast<const std::int16_t*>(
        transform_at(animation->buffer, 2 * std::size_t{animation->transforms} + 1, 0));
    view.slots.assign(slots, slots + view.bones);
    const std::uint32_t pieces = get<std::uint32_t>(pose_object + kPieceCountField);
    for (std::uint32_t p = 0; p < pieces; ++p) {
        view.pieces.push_back(get<std::byte*>(pose_object + kPieceListField + 8 * p));
    }
    return view;
}

void SkeletonPoses::move(std::byte* pose_object, Motion motion) {
    auto* animation = get<Animation*>(pose_object + kAnimationField);
    // A pose holds this lock through its whole bone loop, so a frame uses either the old motion or
    // the new one, never a mix.
    std::lock_guard lock(animation->motion_mutex);
    animation->motion = std::move(motion);
}

void SkeletonPoses::write_into_job(std::byte* pose_object, std::byte* buffer,
                                   const std::byte* index_map) {
    auto* animation = get<Animation*>(pose_object + kAnimationField);
    // Buffer and map change together, so no pose writes one buffer by another's map. Once this
    // returns, no pose is still writing to the former buffer. A null buffer ends the copying.
    std::lock_guard lock(animation->motion_mutex);
    animation->job_buffer = buffer;
    animation->job_map = index_map;
}

// Takes the skeleton off the list but frees nothing, because a thread may still be working through
// a copy of the list that posed() gave it.
void SkeletonPoses::retire(const std::byte* pose_object) {
    std::lock_guard lock(mutex_);
    std::erase(posed_, pose_object);
}

std::vector<std::byte*> SkeletonPoses::posed() const {
    std::lock_guard lock(mutex_);
    return posed_;
}

// Goes through the address in the image, so a hook on the routine's first bytes runs as well.
void SkeletonPoses::pose(std::byte* pose_object) const {
    reinterpret_cast<void (*)(std::byte*)>(image_.address(kPoseRoutineOffset))(pose_object);
}

// Each bone at rest, moved by the body's growth and its sway; a bone the game
// leaves alone while the body stays as it was keeps what it holds. The game
// poses from its own knowledge of the skeleton, whatever its fields say.
void SkeletonPoses::pose_part(std::byte* pose_object, const SkeletonPoses* self) {
    // No lock is held yet, so the probe may itself call move or write_into_job.
    self->switches_.run_probe();
    auto* animation = get<Animation*>(pose_object + kAnimationField);
    std::byte* buffer = animation->buffer;
    const auto bones = static_cast<std::uint32_t>(animation->bones.size());
    const auto* slots = reinterpret_cast<const std::int16_t*>(
        transform_at(buffer, 2 * std::size_t{animation->transforms} + 1, 0));
    // Read once, so all bones of the frame share one value, and atomically, since another thread
    // may be writing it. std::atomic_ref needs the const cast.
    const float body =
        animation->drive != nullptr
            ? std::atomic_ref(*const_cast<float*>(animation->drive)).load(std::memory_order_relaxed)
            : 0.0f;
    // The first frame counts as a change: last_drive starts at 0, and with a body value of 0 the
    // bones not posed each frame would otherwise never be written. Those bones also take up a new
    // turn only when the body value changes.
    const bool body_changed = animation->frames == 0 || body != animation->last_drive;
    const float sway = std::sin(static_cast<float>(animation->frames) * kSwayStep);
    std::unique_lock motion_lock(animation->motion_mutex);
    const Motion& motion = animation->motion;
    for (std::uint32_t i = 0; i < bones; ++i) {
        const BoneSetup& bone = animation->bones[i];
        if (slots[i] < 0 || !(bone.posed_each_frame || body_changed)) {
            continue;
        }
        // Growth acts in full on the translation and by half on the scale: growth 0.5 at body
        // value 0.4 gives 1.2 and 1.1.
        const float grown = 1 + bone.growth * body;
        const float wider = 1 + bone.growth * body / 2;
        std::byte* local = transform_at(buffer, static_cast<std::size_t>(slots[i]), 0);
        Float4 rotation = bone.rotation;
        // Several turns of one bone apply in list order, each after the rotation so far, and so
        // about the axes of the bone's parent.
        for (const auto& [turned, by] : motion.turns) {
            if (turned == static_cast<int>(i)) {
                rotation = compose(by, rotation);
            }
        }
        // The offset goes to the first bone alone; its descendants follow through their parents in
        // model_space.
        const Float3 carried = i == 0 ? motion.root_offset : Float3{};
        put(local, rotation);
        // Sway moves the bone along x and is not scaled by growth: 0.2 * 1.2 + 0.01 * 1 = 0.25.
        write3(local + kTranslationPart,
               {bone.translation[0] * grown + bone.sway * sway + carried[0],
                bone.translation[1] * grown + carried[1],
                bone.translation[2] * grown + carried[2]});
        write3(local + kScalePart,
               {bone.scale[0] * wider, bone.scale[1] * wider, bone.scale[2] * wider});
    }
    // Copies every mapped bone, including those skipped above, so a newly set job buffer is
    // complete after one pose.
    if (animation->job_buffer != nullptr) {
        write_job(buffer, slots, bones, animation->job_buffer, animation->job_map);
    }
    // The model-space pass uses neither motion nor job buffer, so move need not wait for it.
    motion_lock.unlock();
    animation->last_drive = body;
    ++animation->frames;
    model_space(pose_object, buffer, animation->transforms, bones);
}

void SkeletonPoses::refresh_part(std::byte* pose_object, SkeletonPoses* self) {
    // The faulting read comes before the count, so a refresh that faults is not counted. volatile
    // keeps the compiler from dropping a read whose value goes unused.
    if (self->switches_.faults(Routine::pose_refresh)) {
        static_cast<void>(
            *reinterpret_cast<volatile const std::uint32_t*>(self->heap_.unmapped_page()));
    }
    self->refreshes_.fetch_add(1);
    // Local transforms are taken as they stand in the buffer, so changes made there since the last
    // pose reach model space.
    model_space(pose_object, get<std::byte*>(pose_object + kTransformsField),
                get<std::uint32_t>(pose_object + kTransformCountField),
                get<std::uint32_t>(pose_object + kBoneTotalField));
}

// Each bone's model-space transform from its parent's: turned by the
// parent's rotation, its translation scaled by the parent's scale; parents
// come from the first piece's table or the extra bones' table.
void SkeletonPoses::model_space(const std::byte* pose_object, std::byte* buffer,
                                std::uint32_t transforms, std::uint32_t bones) {
    // One pass in index order is enough, because a parent's model transform is finished before its
    // children need it. The first piece is read before the loop, so the pose object must have at
    // least one.
    const std::uint32_t first_piece_bones = get<std::uint32_t>(pose_object + kFirstPieceBonesField);
    const auto* slots = reinterpret_cast<const std::int16_t*>(
        transform_at(buffer, 2 * std::size_t{transforms} + 1, 0));
    const auto* first_parents = get<const std::int16_t*>(
        get<std::byte*>(pose_object + kPieceListField) + kParentTableField);
    const auto* extra_parents = get<const std::int16_t*>(pose_object + kExtraParentsField);
    for (std::uint32_t i = 0; i < bones; ++i) {
        if (slots[i] < 0) {
            continue;
        }
        // With 5 bones in the first piece, bone 7 takes entry 2 of the extra table. The entry
        // itself is a skeleton-wide index in both tables.
        const int parent =
            i < first_piece_bones ? first_parents[i] : extra_parents[i - first_piece_bones];
        const std::byte* local = transform_at(buffer, static_cast<std::size_t>(slots[i]), 0);
        std::byte* model = transform_at(buffer, transforms + 1 + slots[i], 0);
        // A bone whose parent has no transform is treated like a root: its local transform becomes
        // its model one, with no search for a grandparent.
        if (parent >= 0 && slots[parent] >= 0) {
            model_transform(reinterpret_cast<const float*>(local),
                            reinterpret_cast<const float*>(
                                transform_at(buffer, transforms + 1 + slots[parent], 0)),
                            reinterpret_cast<float*>(model));
        } else {
            std::memcpy(model, local, sizeof(Float4));
            std::memcpy(model + kTranslationPart, local + kTranslationPart, sizeof(Float3));
            std::memcpy(model + kScalePart, local + kScalePart, sizeof(Float3));
        }
    }
}

// Returns 1 and the skeleton-wide index of the first bone with the hash, or 0 with *index left
// unwritten. It reads the piece records, not the Animation, so bones without a transform are found
// too.
std::uint8_t SkeletonPoses::lookup_part(const std::byte* pose_object, std::uint32_t hash,
                                        std::int32_t* index, const SkeletonPoses* self) {
    self->switches_.run_probe();
    const std::uint32_t pieces = get<std::uint32_t>(pose_object + kPieceCountField);
    std::int32_t first = 0;
    for (std::uint32_t p = 0; p < pieces; ++p) {
        const auto* piece = get<const std::byte*>(pose_object + kPieceListField + 8 * p);
        const auto* records = get<const std::byte*>(piece + kPieceBonesField);
        const std::uint16_t count = get<std::uint16_t>(piece + kPieceBoneCountField);
        for (std::uint16_t j = 0; j < count; ++j) {
            if (get<std::uint32_t>(records + kBoneSize * j + kBoneHashField) == hash) {
                *index = first + j;
                return 1;
            }
        }
        // Counting the bones of the pieces passed over matches attach's numbering: after a first
        // piece of 60 bones, record 4 of the second is bone 64.
        first += count;
    }
    return 0;
}

} // namespace standin
