/*
 * These lookups tell how strongly the clothes fit moves a bone, and hold no state that changes. A
 * garment bone is judged by its name, taken apart for the belly and matched whole against a table
 * for the hips, or by its hash in a sorted list that is built during compilation. The skin bones
 * are a fixed table handed out as a view.
 */
#include "clothes/garment_bones.h"

#include "clothes/any_case.h"
#include "clothes/name_hash.h"

#include <algorithm>
#include <array>
#include <initializer_list>

namespace ampleform {
namespace {

bool is_one_of(std::string_view text, std::initializer_list<std::string_view> choices) {
    return std::find(choices.begin(), choices.end(), text) != choices.end();
}

struct HipsBone {
    std::string_view name; // lower case
    float weight;
};

// Whole names are matched, so a bone that isn't listed takes no hips size. Every name here begins
// with "gm_l01_", which leaves the bones of tops out.
constexpr HipsBone kHipsBones[] = {
    {"gm_l01_c_pelvis_lb", 1.0f},    {"gm_l01_c_pelvis_rb", 1.0f}, {"gm_l01_c_pelvis_l", 0.8f},
    {"gm_l01_c_pelvis_r", 0.8f},     {"gm_l01_c_pelvis_cb", 0.5f}, {"gm_l01_l_thighbutt_cb", 0.7f},
    {"gm_l01_r_thighbutt_cb", 0.7f}, {"gm_l01_l_thigh01_o", 0.5f}, {"gm_l01_r_thigh01_o", 0.5f},
};

// The known garment bones, each group a prefix and its endings.
struct KnownGroup {
    // Prefix and ending join without a separator, so the prefix brings its own last "_":
    // "gm_bra_l_" and "breast01_c" make "gm_bra_l_breast01_c".
    std::string_view prefix;
    std::span<const std::string_view> endings;
};

constexpr std::string_view kBraSpine[] = {"c_spine4_c"};
constexpr std::string_view kBraSide[] = {"breast01_c", "breast02_c", "breast02_i", "breast02_o",
                                         "breast03_c", "breast03_i", "breast03_o", "breast04_c",
                                         "breast04_i", "strap01_c"};
constexpr std::string_view kPelvisNine[] = {"cb", "cf", "cm", "l", "lb", "lf", "r", "rb", "rf"};
// Six of the groups below share this list, so one more ending here means six more bones, and
// kKnownBoneCount has to rise by six.
constexpr std::string_view kEight[] = {"cb", "cf", "l", "lb", "lf", "r", "rb", "rf"};
constexpr std::string_view kSix[] = {"cb", "cf", "lb", "lf", "rb", "rf"};
constexpr std::string_view kLegs[] = {
    "knee_cb",   "knee_cf",    "knee_i",     "knee_o",    "thigh01_cb", "thigh01_cf",  "thigh01_i",
    "thigh01_o", "thigh02_cb", "thigh02_cf", "thigh02_i", "thigh02_o",  "thighbutt_cb"};
constexpr std::string_view kUpperMiddle[] = {"thigh01_cb", "thigh01_cf", "trap"};
constexpr std::string_view kUpperSide[] = {"armpit",     "delt_b",     "delt_f",    "delt_o",
                                           "thigh01_cb", "thigh01_cf", "thigh01_o", "trap"};

constexpr KnownGroup kKnownGroups[] = {
    {"gm_bra_", kBraSpine},       {"gm_bra_l_", kBraSide},
    {"gm_bra_r_", kBraSide},      {"gm_l01_c_pelvis_", kPelvisNine},
    {"gm_l01_c_spine0_", kEight}, {"gm_l01_c_spine1_", kEight},
    {"gm_l01_l_", kLegs},         {"gm_l01_r_", kLegs},
    {"gm_u01_c_neck1_", kSix},    {"gm_u01_c_pelvis_", kEight},
    {"gm_u01_c_spine0_", kEight}, {"gm_u01_c_spine1_", kEight},
    {"gm_u01_c_spine3_", kEight}, {"gm_u01_c_spine4_", kSix},
    {"gm_u01_c_spine5_", kSix},   {"gm_u01_c_", kUpperMiddle},
    {"gm_u01_l_", kUpperSide},    {"gm_u01_r_", kUpperSide},
};

// The sum of the endings over all groups: 1 + 20 for the bra, 9 + 16 + 26 for "gm_l01_", and 6 +
// 32 + 12 + 3 + 16 for "gm_u01_". A bone too many would index past the array, which can't compile;
// places left over would stay 0 and be searched as if they were hashes.
constexpr std::size_t kKnownBoneCount = 141;

constexpr std::array<std::uint32_t, kKnownBoneCount> known_bone_hashes() {
    std::array<std::uint32_t, kKnownBoneCount> hashes{};
    std::size_t count = 0;
    for (const KnownGroup& group : kKnownGroups)
        for (const std::string_view ending : group.endings)
            hashes[count++] = name_hash(group.prefix, ending);
    // Both the check for duplicates, which compares neighbours only, and the binary search in
    // is_known_garment_bone depend on this order.
    std::sort(hashes.begin(), hashes.end());
    return hashes;
}

// Built as the plug-in is compiled.
constexpr std::array<std::uint32_t, kKnownBoneCount> kKnownBoneHashes = known_bone_hashes();
static_assert(std::adjacent_find(kKnownBoneHashes.begin(), kKnownBoneHashes.end()) ==
                  kKnownBoneHashes.end(),
              "every known garment bone once, and no two of them with one hash");

// Left and right bones carry equal weights, so a change to one side has to be made to the other as
// well to keep the body even. Rows of one group stand together.
constexpr SkinBone kSkinUnderBones[] = {
    {"BM_Stomach", 1.0f, SkinGroup::belly},
    {"BM_Stomach_low", 1.0f, SkinGroup::belly},
    {"BM_Stomach_L_low", 1.0f, SkinGroup::belly},
    {"BM_Stomach_R_low", 1.0f, SkinGroup::belly},
    {"BM_StomachUpper", 0.8f, SkinGroup::belly},
    {"BM_pelvisFront", 0.8f, SkinGroup::belly},
    {"BM_L_Spine1", 0.5f, SkinGroup::belly},
    {"BM_R_Spine1", 0.5f, SkinGroup::belly},
    {"BM_L_Spine0", 0.5f, SkinGroup::belly},
    {"BM_R_Spine0", 0.5f, SkinGroup::belly},
    {"BM_L_Breast", 1.0f, SkinGroup::chest},
    {"BM_R_Breast", 1.0f, SkinGroup::chest},
    {"SEC_L_Mid_Breast", 1.0f, SkinGroup::chest},
    {"SEC_R_Mid_Breast", 1.0f, SkinGroup::chest},
    {"BM_L_Butt", 1.0f, SkinGroup::butt},
    {"BM_R_Butt", 1.0f, SkinGroup::butt},
    {"BM_pelvisRear", 1.0f, SkinGroup::butt},
    {"BM_L_Pelvis", 0.5f, SkinGroup::butt},
    {"BM_R_Pelvis", 0.5f, SkinGroup::butt},
    {"BM_L_Thigh", 0.5f, SkinGroup::butt},
    {"BM_R_Thigh", 0.5f, SkinGroup::butt},
    {"BM_L_UpperArm", 1.0f, SkinGroup::arms},
    {"BM_L_UpperArmLo", 1.0f, SkinGroup::arms},
    {"BM_L_Bicep", 1.0f, SkinGroup::arms},
    {"BM_L_Tricep", 1.0f, SkinGroup::arms},
    {"BM_L_DeltoidMid", 1.0f, SkinGroup::arms},
    {"BM_L_DeltoidFront", 1.0f, SkinGroup::arms},
    {"BM_L_DeltoidBack", 1.0f, SkinGroup::arms},
    {"BM_L_DeltoidDefinition", 1.0f, SkinGroup::arms},
    {"BM_R_UpperArm", 1.0f, SkinGroup::arms},
    {"BM_R_UpperArmLo", 1.0f, SkinGroup::arms},
    {"BM_R_Bicep", 1.0f, SkinGroup::arms},
    {"BM_R_Tricep", 1.0f, SkinGroup::arms},
    {"BM_R_DeltoidMid", 1.0f, SkinGroup::arms},
    {"BM_R_DeltoidFront", 1.0f, SkinGroup::arms},
    {"BM_R_DeltoidBack", 1.0f, SkinGroup::arms},
    {"BM_R_DeltoidDefinition", 1.0f, SkinGroup::arms},
};

} // namespace

// Exact comparisons, case included, as the game's names are written.
float belly_weight(std::string_view bone_name) {
    // For a name such as "GM_U01_C_Spine0_CF" the "_C_" is at 6, the word starts at 9 and the last
    // "_" is at 15. That gives "Spine0" and "_CF", and so a weight of 1.
    const std::size_t middle = bone_name.find("_C_");
    if (middle == std::string_view::npos)
        return 0;
    const std::size_t word_at = middle + 3;
    const std::size_t last = bone_name.rfind('_');
    // The last "_" may be the one that closes "_C_", as in "X_C_Spine0". Such a name has no ending
    // and takes nothing.
    if (last == std::string_view::npos || last < word_at)
        return 0;
    const std::string_view ending = bone_name.substr(last);
    // Six characters is the length of each word compared below; whatever follows them in the name
    // is not looked at.
    const std::string_view word = bone_name.substr(word_at, 6);
    const bool front = is_one_of(ending, {"_CF", "_LF", "_RF"});
    const bool side = is_one_of(ending, {"_L", "_R"});
    // The sides count for these two words only: "_L" gives 0.4 here but 0 on the pelvis. Endings
    // at the back, such as "_CB" or "_LB", give 0 throughout.
    if (word == "Spine0" || word == "Spine1")
        return front ? 1.0f : side ? 0.4f : 0.0f;
    if (word == "Pelvis")
        return front ? 0.7f : 0.0f;
    if (word == "Spine3")
        return front ? 0.4f : 0.0f;
    return 0;
}

float hips_weight(std::string_view bone_name) {
    for (const HipsBone& bone : kHipsBones)
        if (equals_any_case(bone_name, bone.name))
            return bone.weight;
    return 0;
}

// Only the hash is compared, so the caller has to make it the way name_hash does. Another name
// with an equal hash would count as known too.
bool is_known_garment_bone(std::uint32_t name_hash) {
    return std::binary_search(kKnownBoneHashes.begin(), kKnownBoneHashes.end(), name_hash);
}

std::span<const SkinBone> skin_under_bones() {
    return kSkinUnderBones;
}

} // namespace ampleform
