/*
 * Chooses which bones follow the belly's swing and how strongly, and derives the spring's two
 * constants. setup_belly fills one record: amount and spring first, then the stomach bones, then
 * follow entries for a fixed list of skin bones, then for garment bones whose names belly_share
 * can place. The record's state must be assigned beforehand, because without it the setup ends
 * before any entry is made.
 */
#include "clothes/belly_setup.h"

#include "clothes/any_case.h"
#include "clothes/garment_recognition.h"

namespace ampleform {
namespace {

constexpr float kPercent = 0.01f;

struct BellySkinBone {
    const char* name;
    BellyShare share;
};

// The skin over the belly: the stomach's own bones, the belly's top and
// bottom and the waist's sides.
constexpr BellySkinBone kBellySkinBones[] = {
    {"BM_Stomach", {0.9f, 0.2f}},      {"BM_Stomach_low", {1.0f, 1.0f}},
    {"BM_StomachUpper", {0.4f, 0.0f}}, {"BM_pelvisFront", {0.35f, 1.0f}},
    {"BM_L_Spine1", {0.3f, 0.2f}},     {"BM_R_Spine1", {0.3f, 0.2f}},
    {"BM_L_Spine0", {0.4f, 0.7f}},     {"BM_R_Spine0", {0.4f, 0.7f}},
};

// A garment's bones over the belly, by the word after "_C_": how much the
// front, the front's sides and the sides follow.
struct BellyWord {
    std::string_view word; // lower case
    float front;
    float front_side;
    float side;
    float blend;
};

constexpr BellyWord kBellyWords[] = {
    {"spine3", 0.35f, 0.3f, 0, 0},       {"spine1", 0.9f, 0.7f, 0.15f, 0.2f},
    {"spine0", 1.0f, 0.8f, 0.25f, 0.7f}, {"pelvis", 0.7f, 0.5f, 0.1f, 1.0f},
    {"thigh01", 0.25f, 0, 0, 1.0f},
};

// Zero means the ending is unknown or the row gives that position no share; belly_share turns both
// into none.
float weight_for_ending(const BellyWord& row, std::string_view ending) {
    if (equals_any_case(ending, "_cf"))
        return row.front;
    if (equals_any_case(ending, "_lf") || equals_any_case(ending, "_rf"))
        return row.front_side;
    if (equals_any_case(ending, "_l") || equals_any_case(ending, "_r"))
        return row.side;
    return 0;
}

void add_follow(FitSkeleton& skeleton, FitRecord& record, std::int32_t bone,
                const BellyShare& share) {
    // A name the skeleton lacks arrives here as a negative index and is skipped. Once the entries
    // are full, later bones are dropped, so the skin bones, added first, take precedence.
    if (bone < 0 || record.belly_follow_count >= static_cast<std::int32_t>(kMaxBellyFollowEntries))
        return;
    const std::int32_t parent = skeleton.parent_of(bone);
    if (parent < 0)
        return;
    BellyFollowEntry& entry =
        record.belly_follow[static_cast<std::size_t>(record.belly_follow_count++)];
    // Clears what an earlier use of this slot left, since belly_restore acts on an entry's written
    // flag and saved translation.
    entry = {};
    entry.bone = bone;
    entry.parent = parent;
    entry.weight = share.weight;
    entry.blend = share.blend;
}

// The stomach bones and their parents, all four found; else none.
bool find_belly_bones(FitSkeleton& skeleton, FitRecord& record) {
    const std::int32_t stomach = skeleton.bone_index("BM_Stomach");
    const std::int32_t stomach_low = skeleton.bone_index("BM_Stomach_low");
    if (stomach < 0 || stomach_low < 0)
        return false;
    const std::int32_t stomach_parent = skeleton.parent_of(stomach);
    const std::int32_t stomach_low_parent = skeleton.parent_of(stomach_low);
    if (stomach_parent < 0 || stomach_low_parent < 0)
        return false;
    // The order matters: targets_of reads the bone of point k at index k and its parent at k +
    // kBellyPoints.
    record.belly_bones = {stomach, stomach_low, stomach_parent, stomach_low_parent};
    return true;
}

} // namespace

// The ending is the text from the last "_" after the first "_C_" (exact case).
std::optional<BellyShare> belly_share(std::string_view name) {
    const std::size_t middle = name.find("_C_");
    if (middle == std::string_view::npos)
        return std::nullopt;
    const std::size_t word_at = middle + 3;
    const std::size_t last = name.rfind('_');
    // Without a further underscore, rfind finds the one that closes "_C_", just before word_at, so
    // the name has no ending and gives none.
    if (last < word_at)
        return std::nullopt;
    // For "X_C_Spine0_LF" the word starts at 4 and the last underscore is at 10, so the word is
    // "Spine0" and the ending "_LF": weight 0.8, blend 0.7.
    const std::string_view word = name.substr(word_at, last - word_at);
    for (const BellyWord& row : kBellyWords) {
        if (!equals_any_case(word, row.word))
            continue;
        const float weight = weight_for_ending(row, name.substr(last));
        if (weight > 0)
            return BellyShare{weight, row.blend};
        return std::nullopt;
    }
    return std::nullopt;
}

void setup_belly(FitSkeleton& skeleton, const BellyValues& values, FitRecord& record) {
    record.belly_follow_count = 0;
    record.belly_amount = values.swing * kPercent;
    // Softer: a slower spring; settling longer: less damping.
    record.spring_frequency = 4.2f - values.softness * 2.4f * kPercent;
    // At softness and settling 50 the frequency is 3.0 and the damping ratio 0.3; at 100 they are
    // 1.8 and 0.1.
    record.damping_ratio = 0.5f - values.settling * 0.4f * kPercent;
    // Written as a negated comparison so that a NaN amount also ends here, with the follow count
    // already at zero.
    if (!(record.belly_amount > 0) || record.state == nullptr ||
        !find_belly_bones(skeleton, record))
        return;
    for (const BellySkinBone& skin : kBellySkinBones)
        add_follow(skeleton, record, skeleton.bone_index(skin.name), skin.share);
    // The first bone decides for its piece. Inside a garment's piece, a bone that is not a
    // garment's is passed over and the walk goes on.
    walk_piece_bones(skeleton, [&](std::int32_t index, const FitBone& bone, bool first) {
        const bool garment = bone.name_readable && garment_bone_slot(bone.name()).has_value();
        if (first && !garment)
            return false; // not a garment's piece
        if (garment)
            if (const std::optional<BellyShare> share = belly_share(bone.name()))
                add_follow(skeleton, record, index, *share);
        return true;
    });
}

} // namespace ampleform
