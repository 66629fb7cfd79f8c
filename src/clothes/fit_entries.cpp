/*
 * Turns the sizes of the garments worn into the move entries of one skeleton's record. Garment
 * bones are found by walking the pieces, skin bones by looking up a fixed list of names, and both
 * end in add_entry, which drops a bone whose rest translation or scale is not finite. Skin gains
 * are negated there, so a size that goes into them pulls inwards. Neither adds to a full record,
 * so whichever runs first has first claim on the room. carry_over fills entries that exist and
 * adds none, so it has to run on a fresh record that already has its entries.
 */
#include "clothes/fit_entries.h"

#include "clothes/garment_bones.h"

#include <algorithm>
#include <cmath>

namespace ampleform {
namespace {

constexpr float kPercent = 0.01f;
constexpr float kGarmentScaleLimit = 0.1f;
constexpr float kSkinScaleLimit = 0.1f;
// The upper arms' scale may go in further under a sleeve.
constexpr float kArmsScaleLimit = 0.35f;
// Entries of bones from this index on are not matched with the table before and keep their fresh
// values. The bound gives the map in carry_each a fixed size, 8 KB on the stack.
constexpr std::size_t kMappedBones = 4096;

bool finite(const Vec3& value) {
    return std::isfinite(value.x) && std::isfinite(value.y) && std::isfinite(value.z);
}

float size_of(const WornGarments& worn, GarmentSlot slot, GarmentField field) {
    return std::max(worn.settings[slot][field], 0.0f);
}

// A gain when the bone is a garment's; none when the bone is neither named as
// one nor known for one.
std::optional<float> gain_of(const FitBone& bone, const WornGarments& worn) {
    // A readable name that belongs to no garment slot still falls through to the test by hash.
    if (bone.name_readable) {
        if (const std::optional<GarmentSlot> slot = garment_bone_slot(bone.name()))
            return garment_gain(bone.name(), *slot, worn);
    }
    if (is_known_garment_bone(bone.name_hash))
        return size_of(worn, GarmentSlot::top, GarmentField::size) * kPercent;
    return std::nullopt;
}

void add_entry(FitRecord& record, std::int32_t index, float gain, float scale_limit, bool skin,
               const FitBone& bone) {
    if (finite(bone.rest_translation) && finite(bone.rest_scale))
        record.add(make_move_entry(index, gain, scale_limit, skin, bone.rest_translation,
                                   bone.rest_scale));
}

// For each entry of fresh whose bone has an entry in before (the first, for
// bones up to kMappedBones): take(entry, that one).
template <typename Entry, typename Take>
void carry_each(std::span<const Entry> before, std::span<Entry> fresh, Take take) {
    std::array<std::int16_t, kMappedBones> entry_of_bone;
    entry_of_bone.fill(-1);
    const auto mapped = [](std::int32_t bone) {
        return bone >= 0 && static_cast<std::size_t>(bone) < kMappedBones;
    };
    // Runs backwards so that the lowest index is written last and stays: with entries 2 and 5 for
    // one bone, the map ends up holding 2.
    for (std::size_t i = before.size(); i-- > 0;)
        if (mapped(before[i].bone))
            entry_of_bone[static_cast<std::size_t>(before[i].bone)] = static_cast<std::int16_t>(i);
    for (Entry& entry : fresh) {
        if (!mapped(entry.bone))
            continue;
        const std::int16_t found = entry_of_bone[static_cast<std::size_t>(entry.bone)];
        if (found >= 0)
            take(entry, before[static_cast<std::size_t>(found)]);
    }
}

float group_size(const WornGarments& worn, SkinGroup group) {
    switch (group) {
    case SkinGroup::belly:
        return worn.under;
    case SkinGroup::chest:
        return worn.chest;
    case SkinGroup::butt:
        return worn.butt;
    case SkinGroup::arms:
        return worn.arms;
    }
    return 0;
}

} // namespace

// Piece bones are numbered on from piece to piece. With pieces of 100 and 40 bones, index 120 is
// past the first, first becomes 100, and bone 20 of the second piece is read. A piece whose count
// can't be read ends the search, as the numbers after it are unknown.
std::optional<FitBone> bone_at(FitSkeleton& skeleton, std::int32_t index) {
    std::uint32_t first = 0;
    for (std::size_t piece = 0; piece < skeleton.piece_count(); ++piece) {
        const std::optional<std::uint32_t> bones = skeleton.piece_bones(piece);
        if (!bones)
            return std::nullopt;
        if (static_cast<std::uint32_t>(index) < first + *bones)
            return skeleton.bone(piece, static_cast<std::uint32_t>(index) - first);
        first += *bones;
    }
    return std::nullopt;
}

// Size 10, belly 20 at weight 0.5 and hips 5 at weight 1 give (10 + 10 - 5) * 0.01 = 0.15.
// Negative settings count as 0, but a large hips size can still make the gain negative.
float garment_gain(std::string_view bone_name, GarmentSlot slot, const WornGarments& worn) {
    return (size_of(worn, slot, GarmentField::size) +
            size_of(worn, slot, GarmentField::belly) * belly_weight(bone_name) -
            hips_weight(bone_name) * size_of(worn, slot, GarmentField::hips)) *
           kPercent;
}

void add_garment_entries(FitSkeleton& skeleton, const WornGarments& worn, FitRecord& record) {
    walk_piece_bones(skeleton, [&](std::int32_t index, const FitBone& bone, bool first) {
        if (record.full())
            return false;
        const std::optional<float> gain = gain_of(bone, worn);
        if (!gain)
            return !first; // a piece that is not a garment's is skipped whole
        // A gain of 0 makes no entry, yet the walk goes on, as later bones of the piece may weigh
        // belly and hips differently.
        if (*gain != 0)
            add_entry(record, index, *gain, kGarmentScaleLimit, false, bone);
        return true;
    });
}

void add_skin_entries(FitSkeleton& skeleton, const WornGarments& worn, FitRecord& record) {
    for (const SkinBone& skin : skin_under_bones()) {
        const float amount = group_size(worn, skin.group) * skin.weight * kPercent;
        // The negated test refuses NaN as well as 0 and less. A belly size of 5 at weight 0.5
        // passes as 0.025 and is entered as a gain of -0.025.
        if (!(amount > 0) || record.full())
            continue;
        const std::int32_t index = skeleton.bone_index(skin.name);
        if (index < 0)
            continue;
        if (const std::optional<FitBone> bone = bone_at(skeleton, index))
            add_entry(record, index, -amount,
                      skin.group == SkinGroup::arms ? kArmsScaleLimit : kSkinScaleLimit, true,
                      *bone);
    }
}

void carry_over(const FitRecord& previous, FitRecord& fresh) {
    carry_each(previous.in_use(), fresh.in_use(), [](FitEntry& entry, const FitEntry& old) {
        entry.source_translation = old.source_translation;
        entry.written_translation = old.written_translation;
        entry.translation_written = old.translation_written;
        entry.source_scale = old.source_scale;
        entry.written_scale = old.written_scale;
        entry.scale_written = old.scale_written;
    });
    carry_each(previous.belly_follow_in_use(), fresh.belly_follow_in_use(),
               [](BellyFollowEntry& entry, const BellyFollowEntry& old) {
                   entry.saved_translation = old.saved_translation;
                   entry.written_translation = old.written_translation;
                   entry.written = old.written;
               });
}

} // namespace ampleform
