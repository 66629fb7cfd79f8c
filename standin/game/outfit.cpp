#include "outfit.h"

namespace standin {
namespace {

BoneSetup under(const char* parent, BoneSetup bone) {
    bone.parent = parent;
    return bone;
}

} // namespace

PieceSetup body_piece() {
    PieceSetup piece{"",
                     {{"SKEL_ROOT", {0, 0, 0}},
                      {"SKEL_Pelvis", {0, 0, 0.95f}},
                      {"SKEL_Spine0", {0, 0, 0.05f}},
                      {"SKEL_Spine1", {0, 0, 0.1f}},
                      {"BM_Stomach", {0, 0.12f, 0.02f}},
                      {"BM_L_Breast", {0.08f, 0.1f, 0.05f}},
                      {"BM_R_Breast", {-0.08f, 0.1f, 0.05f}},
                      {"BM_L_Butt", {0.07f, -0.1f, -0.05f}},
                      {"BM_R_Butt", {-0.07f, -0.1f, -0.05f}},
                      {"BM_L_UpperArm", {0.2f, 0, 0.4f}},
                      {"BM_R_UpperArm", {-0.2f, 0, 0.4f}},
                      // The belly's skin, each bone under the body bone it lies on.
                      under("SKEL_Pelvis", {"BM_Stomach_low", {0, 0.13f, 0.08f}}),
                      under("SKEL_Spine1", {"BM_StomachUpper", {0, 0.11f, 0.05f}}),
                      under("SKEL_Pelvis", {"BM_pelvisFront", {0, 0.1f, -0.04f}}),
                      under("SKEL_Spine0", {"BM_L_Spine0", {0.11f, 0.03f, 0}}),
                      under("SKEL_Spine0", {"BM_R_Spine0", {-0.11f, 0.03f, 0}}),
                      under("SKEL_Spine1", {"BM_L_Spine1", {0.1f, 0.02f, 0}}),
                      under("SKEL_Spine1", {"BM_R_Spine1", {-0.1f, 0.02f, 0}})}};
    // The root carries the body where it goes; it does not grow.
    piece.bones[0].growth = 0;
    return piece;
}

Garment tshirt() {
    return {{{"p_lucia_tshirt_fb1_005_v2",
              {{"gm_U01_C_Spine0_CB", {0, -0.11f, 0.05f}},
               {"GM_U01_C_Spine1_CF", {0, 0.13f, 0.1f}},
               {"GM_U01_L_Delt_O", {0.19f, 0, 0.38f}},
               {"GM_U01_C_Spine3_CF", {0, 0.12f, 0.25f}}}}},
            {0x1A2B0001, "tshirts"}};
}

Garment jeans() {
    return {{{"p_lucia_pants_fb1_012",
              {{"GM_L01_C_Pelvis_LB", {0.07f, -0.1f, -0.04f}},
               {"GM_L01_C_Pelvis_RB", {-0.07f, -0.1f, -0.04f}},
               {"GM_L01_L_Thigh01_O", {0.1f, 0, -0.2f}}}}},
            {0x1A2B0002, "pants"}};
}

Garment jacket() {
    return {{{"p_lucia_jacket_fb1_003_a.yft",
              {{"gm_u01_c_spine1_cb", {0, -0.12f, 0.1f}},
               {"gm_u01_l_delt_o", {0.2f, 0, 0.38f}},
               {"gm_u01_c_spine4_cf", {0, 0.12f, 0.3f}}}}},
            {0x1A2B0003, "altjackets"}};
}

Garment dress() {
    const std::string model = "p_lucia_dress_fb1_021_long";
    return {{{model,
              {{"GM_U01_C_Spine0_CF", {0, 0.12f, 0.05f}},
               {"GM_U01_C_Pelvis_CF", {0, 0.12f, 0}},
               {"GM_U01_C_Spine3_CB", {0, -0.11f, 0.25f}}}},
             {model,
              {{"GM_L01_C_Pelvis_LB", {0.07f, -0.1f, -0.04f}},
               {"GM_L01_L_Thigh01_O", {0.1f, 0, -0.2f}},
               {"GM_L01_L_Knee_O", {0.1f, 0, -0.45f}}}}},
            {0x1A2B0004, "dress"}};
}

Garment bra() {
    return {{{"p_lucia_bra_fb1_002",
              {{"gm_bra_l_strap01_c", {0.08f, 0.05f, 0.3f}},
               {"gm_bra_l_breast02_c", {0.08f, 0.11f, 0.05f}},
               {"gm_bra_r_breast02_c", {-0.08f, 0.11f, 0.05f}}}}},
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
