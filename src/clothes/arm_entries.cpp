/*
 * Finds a skeleton's arm and shoulder bones by name and records how the fit moves them. Each upper
 * arm gets an entry of its own, marked as an arm. Shoulder bones come from a fixed list of skin
 * names and from a walk over the pieces' bones; both ways end in add_follow, which reuses a bone's
 * move entry or adds one. Move entries that are to carry a follow must therefore be in the record
 * beforehand, and once it is full no more are added.
 */
#include "clothes/arm_entries.h"

#include "clothes/any_case.h"

#include <array>
#include <cmath>
#include <string_view>

namespace ampleform {
namespace {

constexpr float kLeftSide = 1.0f;
constexpr float kRightSide = -1.0f;
constexpr float kFollowScaleLimit = 0.1f;

struct ArmNames {
    std::string_view upper_arm;
    std::string_view forearm;
};
constexpr std::array<ArmNames, 2> kArms = {
    {{"skel_l_upperarm", "skel_l_forearm"}, {"skel_r_upperarm", "skel_r_forearm"}}};
constexpr std::size_t kSideLetter = 5; // "skel_l..."

struct Share {
    std::string_view name;
    float follow;
};

// The skin over each shoulder; "BM_L_" or "BM_R_" gives the side.
constexpr std::array<Share, 14> kShoulderBones = {{
    {"BM_L_DeltoidMid", 1.0f},
    {"BM_L_DeltoidFront", 1.0f},
    {"BM_L_DeltoidBack", 1.0f},
    {"BM_L_Scapula", 1.0f},
    {"BM_L_Trapezius", 0.35f},
    {"BM_L_Pectoralis", 0.5f},
    {"BM_L_PectoralisLo", 0.5f},
    {"BM_R_DeltoidMid", 1.0f},
    {"BM_R_DeltoidFront", 1.0f},
    {"BM_R_DeltoidBack", 1.0f},
    {"BM_R_Scapula", 1.0f},
    {"BM_R_Trapezius", 0.35f},
    {"BM_R_Pectoralis", 0.5f},
    {"BM_R_PectoralisLo", 0.5f},
}};
constexpr std::size_t kSkinSideLetter = 3;

// How a garment bone's name ends on a shoulder, in lower case.
constexpr std::array<Share, 5> kShoulderEndings = {{
    {"delt_o", 0.9f},
    {"delt_f", 0.9f},
    {"delt_b", 1.0f},
    {"armpit", 1.0f},
    {"trap", 0.3f},
}};
// Three characters before the search, "_L_" and the shortest ending, "trap", make 3 + 3 + 4 = 10;
// a shorter ending in the list needs a lower number.
constexpr std::size_t kShortestShoulderGarmentBone = 10;
// Where the garment's own part of the name ends ("GM_U01").
constexpr std::size_t kGarmentWordStart = 3;

// Any letter but L counts as right, so the caller has to know that the character is a side letter.
float side_of_letter(char letter) {
    return letter == 'L' || letter == 'l' ? kLeftSide : kRightSide;
}

struct ShoulderFollow {
    float follow;
    float side;
};

// A garment bone on a shoulder: its share and side, from the "_L_" or "_R_"
// after the garment's word and the ending after that; none for any other.
std::optional<ShoulderFollow> garment_shoulder(std::string_view name) {
    if (name.size() < kShortestShoulderGarmentBone)
        return std::nullopt;
    // The search starts past the "_" of "GM_". In "GM_U01_L_Delt_B" it finds index 6, the side is
    // at 7 and the ending "Delt_B" begins at 9, giving a follow of 1 on the left.
    const std::size_t mark = name.find('_', kGarmentWordStart);
    if (mark == std::string_view::npos || mark + 2 >= name.size() ||
        (name[mark + 1] != 'L' && name[mark + 1] != 'R') || name[mark + 2] != '_')
        return std::nullopt;
    // mark + 3 may equal the length, which substr allows; the empty ending then matches nothing.
    const std::string_view ending = name.substr(mark + 3);
    for (const Share& share : kShoulderEndings)
        if (equals_any_case(ending, share.name))
            return ShoulderFollow{share.follow, side_of_letter(name[mark + 1])};
    return std::nullopt;
}

bool finite(const FitBone& bone) {
    return is_finite(bone.rest_translation) && is_finite(bone.rest_scale);
}

struct Clavicles {
    std::int32_t left;
    std::int32_t right;
    std::int32_t of(float side) const { return side > 0 ? left : right; }
};

void add_follow(FitSkeleton& skeleton, FitRecord& record, std::int32_t index, const FitBone& bone,
                float follow, std::int32_t clavicle) {
    const std::int32_t parent = skeleton.parent_of(index);
    if (parent < 0 || clavicle < 0 || !finite(bone))
        return;
    // Only the bone's first move entry takes the follow; any others it has stay as they are. This
    // search comes before the test for a full record, as setting a follow needs no free place.
    for (FitEntry& entry : record.in_use())
        if (entry.bone == index && !entry.arm) {
            entry.follow = follow;
            entry.follow_parent = parent;
            entry.follow_clavicle = clavicle;
            return;
        }
    if (record.full())
        return;
    FitEntry entry =
        make_move_entry(index, 0, kFollowScaleLimit, true, bone.rest_translation, bone.rest_scale);
    entry.follow = follow;
    entry.follow_parent = parent;
    entry.follow_clavicle = clavicle;
    record.add(entry);
}

} // namespace

void make_arm_entries(FitRecord& record, FitSkeleton& skeleton) {
    for (const ArmNames& arm : kArms) {
        const std::int32_t upper_arm = skeleton.bone_index(arm.upper_arm);
        if (upper_arm < 0 || record.full())
            continue;
        const std::optional<FitBone> bone = bone_at(skeleton, upper_arm);
        if (!bone || bone->rest_translation.x == 0)
            continue;
        FitEntry entry = make_move_entry(upper_arm, 0, kFollowScaleLimit, false,
                                         bone->rest_translation, bone->rest_scale);
        entry.arm = true;
        entry.side = side_of_letter(arm.upper_arm[kSideLetter]);
        // Negative when the skeleton has no such bone; the arm's entry is made all the same.
        entry.forearm = skeleton.bone_index(arm.forearm);
        record.add(entry);
    }
}

void make_shoulder_entries(FitSkeleton& skeleton, FitRecord& record) {
    // A missing clavicle leaves a negative index, which add_follow turns away, so the other side
    // still gets its follows.
    const Clavicles clavicles{skeleton.bone_index("skel_l_clavicle"),
                              skeleton.bone_index("skel_r_clavicle")};
    for (const Share& skin : kShoulderBones) {
        const std::int32_t index = skeleton.bone_index(skin.name);
        if (index < 0)
            continue;
        if (const std::optional<FitBone> bone = bone_at(skeleton, index))
            add_follow(skeleton, record, index, *bone, skin.follow,
                       clavicles.of(side_of_letter(skin.name[kSkinSideLetter])));
    }
    walk_piece_bones(skeleton, [&](std::int32_t index, const FitBone& bone, bool first) {
        // The name is read only once it is known to be readable. Past the first bone, a name that
        // is not a garment's is just passed over and the walk goes on.
        if (!bone.name_readable || !garment_bone_slot(bone.name()))
            return !first; // a piece that is not a garment's is left whole
        if (const std::optional<ShoulderFollow> shoulder = garment_shoulder(bone.name()))
            add_follow(skeleton, record, index, bone, shoulder->follow,
                       clavicles.of(shoulder->side));
        return true;
    });
}

} // namespace ampleform
