// The move entries of one skeleton's record, made on a table rebuild: one for
// each garment bone with a gain (the garment larger than the body by its
// sizes), one for each skin bone under a garment worn (the skin taken back
// in), and what the table before held for the same bones, so that a rebuild
// makes no bone jump. The skeleton is read through a FitSkeleton: game memory
// on the Windows side, tables in tests.
#pragma once

#include "clothes/garment_recognition.h"
#include "clothes/pose_table.h"
#include "clothes/worn_garments.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace ampleform {

inline constexpr std::size_t kLongestFitBoneName = 32;

// A bone record of a piece, as the rebuild reads it.
struct FitBone {
    std::uint32_t name_hash = 0;
    Quat rest_rotation{};
    Vec3 rest_translation{};
    Vec3 rest_scale{};
    // False when the name's address or one of its bytes could not be read.
    bool name_readable = false;
    std::array<char, kLongestFitBoneName> name_bytes{};
    std::size_t name_length = 0;

    std::string_view name() const { return {name_bytes.data(), name_length}; }
};

// The pieces as recognition reads them, and their bone records.
class FitSkeleton : public SkeletonPieces {
  public:
    // A bone of the piece; none when its record can't be read.
    virtual std::optional<FitBone> bone(std::size_t piece, std::uint32_t bone) = 0;
    // The bone's index by the game's own lookup; -1 when the skeleton has none.
    virtual std::int32_t bone_index(std::string_view name) = 0;
    // The bone's parent by the game's tables; -1 for none or when they can't be read.
    virtual std::int32_t parent_of(std::int32_t bone) = 0;
};

// Walks the pieces in order, each piece's bones while their index is below
// the skeleton's bone count: visit(index, bone, first) for each bone record
// read (first: the piece's first bone) returns false to leave the piece. A
// piece that can't be read ends the walk, a bone record that can't be read
// ends its piece.
template <typename Visit>
void walk_piece_bones(FitSkeleton& skeleton, Visit&& visit) {
    const std::uint32_t bone_count = skeleton.bone_count();
    std::uint32_t counted = 0;
    for (std::size_t piece = 0; piece < skeleton.piece_count() && counted < bone_count; ++piece) {
        const std::optional<std::uint32_t> bones = skeleton.piece_bones(piece);
        if (!bones)
            return;
        for (std::uint32_t j = 0; j < *bones && counted + j < bone_count; ++j) {
            const std::optional<FitBone> bone = skeleton.bone(piece, j);
            if (!bone || !visit(static_cast<std::int32_t>(counted + j), *bone, j == 0))
                break;
        }
        counted += *bones;
    }
}

// The record of the bone of that index, from its piece; none when the index
// lies in no piece or a record can't be read.
std::optional<FitBone> bone_at(FitSkeleton& skeleton, std::int32_t index);

// The gain of a bone named as a garment's: its slot's size, the belly size as
// far as the bone takes it and less the hips size as far as it takes that, in
// hundredths. A slot that is not worn has no sizes and gives no gain.
float garment_gain(std::string_view bone_name, GarmentSlot slot, const WornGarments& worn);

// Walks the pieces: each bone named as a garment's, or known for one by its
// name hash (it takes the top's size), gets an entry when it has a gain. A
// piece whose first bone is neither is skipped whole.
void add_garment_entries(FitSkeleton& skeleton, const WornGarments& worn, FitRecord& record);

// Each skin bone under clothes that the skeleton has gets an entry taking
// back as much of the stage's growth as the garments' under, chest, butt and
// arms sizes say, by the bone's weight.
void add_skin_entries(FitSkeleton& skeleton, const WornGarments& worn, FitRecord& record);

// Each entry of fresh whose bone has an entry in previous (the same
// skeleton's record of the table before) takes over what the move step saw
// and wrote there.
void carry_over(const FitRecord& previous, FitRecord& fresh);

} // namespace ampleform
