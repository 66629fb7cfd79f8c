/*
 * Reads skeletons and worn items out of the running game for the clothes fit. A ped's address
 * leads through its virtual table to a pose object, whose counts and buffer are checked before it
 * becomes a candidate. From a candidate a GameFitSkeleton is made, which reads bone records, names
 * and parents on demand and keeps only the pose object's address and its reader of pieces. Calls
 * into the game go through a guard, and a failed step comes back as 0, -1, null or an empty
 * optional, so callers have to test for these.
 */
#include "clothes/game_clothes.h"

#include "clothes/copy_slots.h"
#include "clothes/game_garments.h"
#include "clothes/name_hash.h"
#include "clothes/pose_hook.h"
#include "clothes/skeleton_hash.h"
#include "game/binding.h"
#include "game/guarded_call.h"
#include "game/guarded_memory.h"

#include <array>
#include <cstring>

namespace ampleform {
namespace {

bool inside_image(std::uintptr_t address) {
    return address >= game_base() && address < game_address(kImageEnd);
}

// The routine in the ped's virtual table that gives its skeleton, called
// under the guard; 0 when any step fails.
std::uintptr_t pose_object_of(std::uintptr_t ped) {
    std::uintptr_t table = 0, routine = 0;
    // Each test has to come before the step that uses its result: the table is read only once its
    // address lies in the game's image, and the routine is called only if it lies there too.
    if (ped <= kLowestPointer || !read_pointer(ped, table) || !inside_image(table) ||
        !read_pointer(table + sizeof(std::uintptr_t) * kPedSkeletonSlot, routine) ||
        !inside_image(routine))
        return 0;
    return static_cast<std::uintptr_t>(call_guarded(routine, ped));
}

// run_guarded takes a function and one pointer, so the arguments and results of the lookup travel
// together in this struct.
struct BoneLookup {
    std::uintptr_t routine;
    std::uintptr_t pose_object;
    std::uint32_t hash;
    std::int32_t index;
    std::uint8_t found;
};

void look_bone_up(void* data) {
    auto* lookup = static_cast<BoneLookup*>(data);
    using Routine = std::uint8_t (*)(std::uintptr_t, std::uint32_t, std::int32_t*);
    lookup->found = reinterpret_cast<Routine>(lookup->routine)(lookup->pose_object, lookup->hash,
                                                               &lookup->index);
}

// A skeleton's pieces and bone records in game memory: recognition's reads,
// and the bone records of the rebuild.
class GameFitSkeleton final : public FitSkeleton {
  public:
    GameFitSkeleton(const FitCandidate& candidate, std::size_t pieces)
        : pose_object_(candidate.pose_object),
          pieces_(candidate.pose_object, pieces, candidate.bone_count) {}

    std::size_t piece_count() const override { return pieces_.piece_count(); }
    std::uint32_t bone_count() const override { return pieces_.bone_count(); }
    std::optional<std::uint32_t> piece_bones(std::size_t piece) override {
        return pieces_.piece_bones(piece);
    }
    bool bones_readable(std::size_t piece) override { return pieces_.bones_readable(piece); }
    std::string bone_name(std::size_t piece, std::uint32_t bone) override {
        return pieces_.bone_name(piece, bone);
    }
    std::string model_name(std::size_t piece) override { return pieces_.model_name(piece); }

    std::optional<FitBone> bone(std::size_t piece, std::uint32_t index) override {
        const std::uintptr_t array = piece_bone_array(piece_address(pose_object_, piece));
        // The record is copied whole in one guarded read and the fields are picked from the copy,
        // so a record that fails part way gives no half-filled bone. memcpy asks for no alignment
        // of the field offsets.
        std::array<std::byte, kBoneRecordSize> record;
        if (array == 0 ||
            !safe_read(bone_record_address(array, index), record.data(), record.size()))
            return std::nullopt;
        FitBone bone;
        std::memcpy(&bone.rest_rotation, record.data() + kBoneRestRotationField,
                    sizeof bone.rest_rotation);
        std::memcpy(&bone.rest_translation, record.data() + kBoneRestTranslationField,
                    sizeof bone.rest_translation);
        std::memcpy(&bone.name_hash, record.data() + kBoneNameHashField, sizeof bone.name_hash);
        std::memcpy(&bone.rest_scale, record.data() + kBoneRestScaleField, sizeof bone.rest_scale);
        std::uintptr_t name = 0;
        std::memcpy(&name, record.data() + kBoneNameField, sizeof name);
        std::string text;
        // An unreadable name does not fail the bone: it is returned with name_readable false, and
        // gain_of then goes by the hash alone.
        bone.name_readable =
            name > kLowestPointer && read_game_text(name, kLongestFitBoneName, text);
        bone.name_length = text.size();
        // name_bytes has room for kLongestFitBoneName characters, the limit given to
        // read_game_text, and none for a terminator at full length, so name_length marks the end.
        std::memcpy(bone.name_bytes.data(), text.data(), text.size());
        return bone;
    }

    std::int32_t bone_index(std::string_view name) override {
        BoneLookup lookup{game_address(kBoneLookupSite.offset), pose_object_, name_hash(name), -1,
                          0};
        // found tells whether index means anything, so it is tested as well as the guard's own
        // result.
        if (!run_guarded(look_bone_up, &lookup, false) || lookup.found == 0)
            return -1;
        return lookup.index;
    }

    // The first piece's table gives the parents of its bones, the pose
    // object's table those of the extra bones after them.
    std::int32_t parent_of(std::int32_t bone) override {
        std::uint32_t first_piece_bones = 0;
        if (bone < 0 ||
            !read_value(pose_object_ + kSkeletonFirstPieceBonesField, first_piece_bones))
            return -1;
        auto entry = static_cast<std::uint32_t>(bone);
        std::uintptr_t table = 0;
        // The table is chosen by the bone's full index, so this has to come before the subtraction
        // below. With 100 bones in the first piece, bone 103 takes the pose object's table and
        // then becomes entry 3, at byte 6.
        const bool table_read =
            entry < first_piece_bones
                ? read_pointer(piece_address(pose_object_, 0) + kPieceParentsField, table)
                : read_pointer(pose_object_ + kSkeletonExtraParentsField, table);
        if (entry >= first_piece_bones)
            entry -= first_piece_bones;
        // Entries are signed 16-bit numbers, so a stored -1 widens to the -1 that stands for no
        // parent.
        std::int16_t parent = -1;
        if (!table_read || table == 0 || !read_value(table + sizeof parent * entry, parent))
            return -1;
        return parent;
    }

  private:
    std::uintptr_t pose_object_;
    GameSkeletonPieces pieces_;
};

} // namespace

bool GameClothes::pose_hook_ready() {
    // The namespace is needed: the bare name would find this member and call it without end.
    return ampleform::pose_hook_ready();
}

void GameClothes::refresh_copy_slots(std::span<const std::uintptr_t> kept) {
    copy_slots().refresh_copy_slots(kept);
}

const char* GameClothes::install_pose_hook() {
    return ampleform::install_pose_hook();
}

std::optional<FitCandidate> GameClothes::read_candidate(std::uintptr_t ped) {
    FitCandidate candidate;
    candidate.ped = ped;
    candidate.pose_object = pose_object_of(ped);
    const std::uintptr_t pose = candidate.pose_object;
    std::uintptr_t buffer = 0;
    std::uint32_t pieces = 0, first_piece_bones = 0;
    if (!read_value(pose + kSkeletonTransformsField, buffer) ||
        !read_value(pose + kSkeletonPieceCountField, pieces) ||
        !read_value(pose + kSkeletonFirstPieceBonesField, first_piece_bones) ||
        !read_value(pose + kSkeletonBoneCountField, candidate.bone_count) ||
        !read_value(pose + kSkeletonTransformCountField, candidate.transform_count))
        return std::nullopt;
    // The counts come from game memory, so they are bounded before a size is worked out from them.
    // The test of the buffer stands last for that reason, and the limit on pieces also keeps the
    // read below inside addresses.
    const std::uint32_t transforms = candidate.transform_count;
    const std::uint32_t bones = candidate.bone_count;
    // The buffer is checked for a 32-bit slot a bone: room to spare.
    if (transforms < 1 || transforms > kMostSkeletonTransforms || bones < 1 ||
        bones > kMostSkeletonBones || pieces < 1 || pieces > kMostSkeletonPieces ||
        first_piece_bones > bones ||
        !is_readable(buffer, slot_table_offset(transforms) + sizeof(std::uint32_t) * bones))
        return std::nullopt;
    std::array<std::uint64_t, kMostSkeletonPieces> addresses;
    if (!safe_read(pose + kSkeletonPiecesField, addresses.data(), sizeof(std::uint64_t) * pieces))
        return std::nullopt;
    // Only the first pieces elements were filled, so the hash is given just those: 3 pieces mean
    // 24 bytes read and 3 addresses hashed.
    candidate.skeleton_hash = skeleton_hash({addresses.data(), pieces});
    return candidate;
}

std::unique_ptr<FitSkeleton> GameClothes::skeleton(const FitCandidate& candidate) {
    // The candidate does not carry the piece count, so it is read afresh and bounded again, as the
    // game's value may have changed since.
    std::uint32_t pieces = 0;
    if (!read_value(candidate.pose_object + kSkeletonPieceCountField, pieces) ||
        pieces > kMostSkeletonPieces)
        return nullptr;
    return std::make_unique<GameFitSkeleton>(candidate, pieces);
}

WornGarments GameClothes::worn_garments(const FitCandidate& candidate, FitSkeleton& skeleton) {
    // Only the two counts are taken from skeleton. Recognition gets a reader of its own on the
    // same pose object, together with the items the ped wears.
    GameSkeletonPieces pieces(candidate.pose_object, skeleton.piece_count(), skeleton.bone_count());
    const std::vector<WornItem> items = worn_items(candidate.ped);
    return recognise_garments(pieces, items, store_);
}

} // namespace ampleform
