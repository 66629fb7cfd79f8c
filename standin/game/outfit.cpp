#include "outfit.h"

#include "rotation.h"

#include <cstdio>

namespace standin {
namespace {

BoneSetup under(const char* parent, BoneSetup bone) {
    bone.parent = parent;
    return bone;
}

// A bone the body's growth leaves where it rests.
BoneSetup still(const char* parent, BoneSetup bone, Float4 rotation = kNoTurn) {
    bone.parent = parent;
    bone.growth = 0;
    bone.rotation = rotation;
    return bone;
}

// Half a turn about x (left) or z (right): in each clavicle's frame x points
// outward and an arm hanging straight down along +z on the left, -z on the
// right.
constexpr Float4 kLeftClavicle{1, 0, 0, 0};
constexpr Float4 kRightClavicle{0, 0, 1, 0};
// The upper arms' rest: their x along the arm, hanging straight down.
constexpr float kHalfSqrt2 = 0.70710678f;
constexpr Float4 kLeftHanging{0, -kHalfSqrt2, 0, kHalfSqrt2};
constexpr Float4 kRightHanging{0, kHalfSqrt2, 0, kHalfSqrt2};

// One side's arm and shoulder, x mirrored for the right, under the root,
// which neither grows nor scales them; in the clavicle's frame the shoulder's
// skin lies outward along x.
void add_arm(std::vector<BoneSetup>& bones, bool left) {
    const float x = left ? 1.0f : -1.0f;
    const std::string side = left ? "L" : "R";
    const std::string skel = left ? "skel_l_" : "skel_r_";
    const std::string clavicle = skel + "clavicle";
    const std::string upper_arm = skel + "upperarm";
    auto bone = [&](const std::string& parent, const std::string& name, Float3 at,
                    Float4 rotation = kNoTurn) {
        bones.push_back(still(parent.c_str(), {name, at}, rotation));
    };
    bone("SKEL_ROOT", clavicle, {0.05f * x, 0, 0.45f}, left ? kLeftClavicle : kRightClavicle);
    bone(clavicle, upper_arm, {0.15f, 0, 0}, left ? kLeftHanging : kRightHanging);
    bone(upper_arm, skel + "forearm", {0.28f, 0, 0});
    bone(skel + "forearm", skel + "hand", {0.25f, 0, 0});
    for (const char* deltoid : {"DeltoidMid", "DeltoidFront", "DeltoidBack", "Scapula"})
        bone(clavicle, "BM_" + side + "_" + deltoid, {0.14f, 0, 0.03f});
    bone("SKEL_ROOT", "BM_" + side + "_Trapezius", {0.1f * x, 0.05f, 0.48f});
    bone("SKEL_ROOT", "BM_" + side + "_Pectoralis", {0.1f * x, -0.1f, 0.35f});
    bone("SKEL_ROOT", "BM_" + side + "_PectoralisLo", {0.1f * x, -0.1f, 0.3f});
}

// The hip bones the arms keep off, around hip, butt and thigh: each side's
// (x mirrored) and those between, all under the root, which does not grow.
void add_hips(std::vector<BoneSetup>& bones) {
    struct Hip {
        const char* name; // with %s for the side
        Float3 at;
    };
    const Hip sides[] = {
        {"BM_%s_Hamstrings", {0.1f, 0.08f, -0.3f}},
        {"BM_%s_Pelvis", {0.15f, 0, -0.05f}},
        {"BM_%s_Quadriceps", {0.1f, -0.08f, -0.25f}},
        {"BM_%s_RearSpine0", {0.06f, 0.1f, 0}},
        {"BM_%s_Thigh", {0.1f, 0, -0.2f}},
        {"BM_%s_ThighInner", {0.05f, 0, -0.25f}},
        {"MH_%s_Butt", {0.08f, 0.12f, -0.1f}},
        {"MH_%s_HipFront", {0.12f, -0.09f, -0.08f}},
        {"MH_%s_HipSide", {0.18f, 0, -0.1f}},
        {"MH_%s_Knee", {0.11f, -0.05f, -0.45f}},
        {"MH_%s_KneeCrease", {0.11f, 0.05f, -0.45f}},
        {"MH_%s_Thigh", {0.12f, 0, -0.3f}},
        {"RB_%s_Thigh02", {0.11f, 0, -0.25f}},
        {"RB_%s_Thigh03", {0.11f, 0, -0.38f}},
    };
    for (const char* side : {"L", "R"}) {
        const float x = side[0] == 'L' ? 1.0f : -1.0f;
        for (const Hip& hip : sides) {
            char name[32];
            std::snprintf(name, sizeof name, hip.name, side);
            bones.push_back(still("SKEL_ROOT", {name, {hip.at[0] * x, hip.at[1], hip.at[2]}}));
        }
    }
    bones.push_back(still("SKEL_ROOT", {"BM_RearSpine1", {0, 0.1f, 0.05f}}));
    bones.push_back(still("SKEL_ROOT", {"BM_pelvisRear", {0, 0.1f, -0.05f}}));
}

} // namespace

PieceSetup body_piece() {
    PieceSetup piece{"",
                     {{"SKEL_ROOT", {0, 0, 0}},
                      {"SKEL_Pelvis", {0, 0, 0.95f}},
                      {"SKEL_Spine0", {0, 0, 0.05f}},
                      {"SKEL_Spine1", {0, 0, 0.1f}},
                      {"BM_Stomach", {0, -0.12f, 0.02f}},
                      {"BM_L_Breast", {0.08f, -0.1f, 0.05f}},
                      {"BM_R_Breast", {-0.08f, -0.1f, 0.05f}},
                      {"BM_L_Butt", {0.07f, 0.1f, -0.05f}},
                      {"BM_R_Butt", {-0.07f, 0.1f, -0.05f}},
                      {"BM_L_UpperArm", {0.2f, 0, 0.4f}},
                      {"BM_R_UpperArm", {-0.2f, 0, 0.4f}},
                      // The belly's skin, each bone under the body bone it lies on.
                      under("SKEL_Pelvis", {"BM_Stomach_low", {0, -0.13f, 0.08f}}),
                      under("SKEL_Spine1", {"BM_StomachUpper", {0, -0.11f, 0.05f}}),
                      under("SKEL_Pelvis", {"BM_pelvisFront", {0, -0.1f, -0.04f}}),
                      under("SKEL_Spine0", {"BM_L_Spine0", {0.11f, -0.03f, 0}}),
                      under("SKEL_Spine0", {"BM_R_Spine0", {-0.11f, -0.03f, 0}}),
                      under("SKEL_Spine1", {"BM_L_Spine1", {0.1f, -0.02f, 0}}),
                      under("SKEL_Spine1", {"BM_R_Spine1", {-0.1f, -0.02f, 0}})}};
    // The belly's sides below the navel; their skin goes in with the belly's.
    piece.bones.push_back(under("SKEL_Pelvis", {"BM_Stomach_L_low", {0.09f, -0.1f, -0.03f}}));
    piece.bones.push_back(under("SKEL_Pelvis", {"BM_Stomach_R_low", {-0.09f, -0.1f, -0.03f}}));
    add_hips(piece.bones);
    add_arm(piece.bones, true);
    add_arm(piece.bones, false);
    // The root carries the body where it goes; it does not grow.
    piece.bones[0].growth = 0;
    return piece;
}

Garment tshirt() {
    return {{{"p_lucia_tshirt_fb1_005_v2",
              {{"gm_U01_C_Spine0_CB", {0, 0.11f, 0.05f}},
               {"GM_U01_C_Spine1_CF", {0, -0.13f, 0.1f}},
               {"GM_U01_L_Delt_O", {0.19f, 0, 0.38f}},
               {"GM_U01_C_Spine3_CF", {0, -0.12f, 0.25f}}}}},
            {0x1A2B0001, "tshirts"}};
}

Garment jeans() {
    return {{{"p_lucia_pants_fb1_012",
              {{"GM_L01_C_Pelvis_LB", {0.07f, 0.1f, -0.04f}},
               {"GM_L01_C_Pelvis_RB", {-0.07f, 0.1f, -0.04f}},
               {"GM_L01_L_Thigh01_O", {0.1f, 0, -0.2f}}}}},
            {0x1A2B0002, "pants"}};
}

Garment jacket() {
    return {{{"p_lucia_jacket_fb1_003_a.yft",
              {{"gm_u01_c_spine1_cb", {0, 0.12f, 0.1f}},
               {"gm_u01_l_delt_o", {0.2f, 0, 0.38f}},
               {"gm_u01_c_spine4_cf", {0, -0.12f, 0.3f}}}}},
            {0x1A2B0003, "altjackets"}};
}

Garment dress() {
    const std::string model = "p_lucia_dress_fb1_021_long";
    return {{{model,
              {{"GM_U01_C_Spine0_CF", {0, -0.12f, 0.05f}},
               {"GM_U01_C_Pelvis_CF", {0, -0.12f, 0}},
               {"GM_U01_C_Spine3_CB", {0, 0.11f, 0.25f}}}},
             {model,
              {{"GM_L01_C_Pelvis_LB", {0.07f, 0.1f, -0.04f}},
               {"GM_L01_L_Thigh01_O", {0.1f, 0, -0.2f}},
               {"GM_L01_L_Knee_O", {0.1f, 0, -0.45f}}}}},
            {0x1A2B0004, "dress"}};
}

Garment bra() {
    return {{{"p_lucia_bra_fb1_002",
              {{"gm_bra_l_strap01_c", {0.08f, -0.05f, 0.3f}},
               {"gm_bra_l_breast02_c", {0.08f, -0.11f, 0.05f}},
               {"gm_bra_r_breast02_c", {-0.08f, -0.11f, 0.05f}}}}},
            {0x1A2B0005, "proxybras"}};
}

Outfit outfit_of(const std::vector<Garment>& garments) {
    Outfit outfit;
    for (const Garment& garment : garments) {
        outfit.pieces.insert(outfit.pieces.end(), garment.pieces.begin(), garment.pieces.end());
        outfit.items.push_back(garment.item);
    }
    return outfit;
}

} // namespace standin
