/*
 * Turns made-up skeletons into a WornGarments and checks which garment ends up in each slot and
 * with which sizes. A piece's first bone name picks the slot, its other bones can let it replace
 * an earlier piece, and its model name leads to the sizes in a GarmentStore. The worn items add to
 * this: the store remembers which model an item had, and an item whose model was seen before can
 * raise a slot's sizes. Most tests go through recognise(), while those that watch the walk itself
 * build the FakeSkeleton directly.
 */
#include "clothes/garment_recognition.h"
#include "clothes/name_hash.h"
#include "fake_pieces.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace ampleform {
namespace {

struct FakePiece {
    // The order matters: the first bone names the slot, and the later ones only tell whether the
    // garment reaches the spine.
    std::vector<std::string> bones;
    std::string model;
    bool readable = true;       // false: its address can't be read, which ends the walk
    bool bones_readable = true; // false: its bone array can't be read
};

class FakeSkeleton final : public testing::FakePieces<FakePiece, SkeletonPieces> {
  public:
    using FakePieces::FakePieces;
    bool bones_readable(std::size_t piece) override { return pieces_.at(piece).bones_readable; }
    // Names come back cut to 31 characters. An index past the piece's bones throws from at()
    // instead of returning a made-up name.
    std::string bone_name(std::size_t piece, std::uint32_t bone) override {
        return pieces_.at(piece).bones.at(bone).substr(0, 31);
    }
    std::string model_name(std::size_t piece) override {
        // Every lookup is noted in call order, so a test can prove that one was not made and not
        // just that its result was unused.
        models_looked_up.push_back(piece);
        return pieces_.at(piece).model;
    }

    // Replaces the total the skeleton reports. A total smaller than the pieces' real one ends the
    // walk before the last piece.
    void set_bone_count(std::uint32_t bones) { bones_ = bones; }
    std::vector<std::size_t> models_looked_up;
};

// None of these bones has a garment's prefix, so the body fills no slot. Its three bones still
// count towards the total the walk stops at.
const FakePiece kBody = {{"SKEL_ROOT", "SKEL_Pelvis", "BM_Stomach"}, ""};
constexpr const char* kTshirt = "p_lucia_tshirt_fb1_005_v2";
constexpr const char* kJacket = "p_lucia_jacket_fb1_003_a";
constexpr const char* kJeans = "p_lucia_pants_fb1_012";

// Without a store the call gets an empty one that is gone on return, so garments have their
// built-in sizes and nothing learnt can be looked at. A test that checks learning has to pass its
// own.
WornGarments recognise(std::vector<FakePiece> pieces, std::vector<WornItem> items = {},
                       GarmentStore* store = nullptr) {
    GarmentStore own;
    FakeSkeleton skeleton(std::move(pieces));
    return recognise_garments(skeleton, items, store != nullptr ? *store : own);
}

// An item carries only the hash of its category, so a misspelt word here raises no error and just
// fails to match.
WornItem item(std::uint32_t id, std::string_view category) {
    return {id, name_hash(category)};
}

TEST(GarmentBoneSlot, NamesOfTheGarmentsBones) {
    struct Case {
        const char* name;
        std::optional<GarmentSlot> slot;
    };
    // Upper and lower case are alike here. After "gm_" the cases accept U or L with a 0, one more
    // digit and a "_", so "gm_u09_" passes while "gm_L11_x", "gm_L0a_x" and "gm_L01x" don't. "bra"
    // and "srfl" need their "_" as well.
    const Case cases[] = {
        {"gm_U01_c_spine0_cb", GarmentSlot::top},
        {"GM_L01_C_Pelvis_LB", GarmentSlot::bottoms},
        {"gm_bra_l_strap01_c", GarmentSlot::bra},
        {"GM_BRA_R_Breast02_C", GarmentSlot::bra},
        {"gm_srfl_x", GarmentSlot::top},
        {"Gm_u09_", GarmentSlot::top},
        {"gm_l02_knee", GarmentSlot::bottoms},
        {"gm_X01_y", std::nullopt},
        {"gm_L11_x", std::nullopt},
        {"gm_L0a_x", std::nullopt},
        {"gm_L01x", std::nullopt},
        {"gm_L01", std::nullopt},
        {"gm_bra", std::nullopt},
        {"gm_srflx", std::nullopt},
        {"bm_U01_c_spine0", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(garment_bone_slot(c.name), c.slot) << c.name;
}

TEST(RecogniseGarments, APieceIsTheGarmentOfTheSlotItsFirstBoneNames) {
    struct Case {
        const char* first_bone;
        std::optional<GarmentSlot> slot;
    };
    // The surface bones differ from the test above: garment_bone_slot gives them the top, yet a
    // piece that starts with one must not fill it.
    const Case cases[] = {
        {"gm_U01_c_spine0_cb", GarmentSlot::top},
        {"GM_L01_C_Pelvis_LB", GarmentSlot::bottoms},
        {"gm_bra_l_strap01_c", GarmentSlot::bra},
        // A surface piece lies over garments and is none itself.
        {"gm_srfl_x", std::nullopt},
        {"GM_SRFL_Spine", std::nullopt},
        {"gm_X01_y", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first_bone);
        // The second bone belongs to a top in every case, so a walk that looked past the first
        // bone would put the bra, the bottoms and the surface pieces in the wrong slot.
        const WornGarments worn =
            recognise({kBody, {{c.first_bone, "GM_U01_C_Spine3_CF"}, "m_fb1_1"}});
        for (const GarmentSlot slot : kGarmentSlots) {
            EXPECT_EQ(worn.present[slot], c.slot == slot);
            EXPECT_EQ(worn.garment[slot], c.slot == slot ? "m_fb1_1" : "");
        }
    }
}

TEST(RecogniseGarments, TheFirstNamedPieceUnlessALaterOneReachesTheSpine) {
    // This piece has a top's bones but none at the spine, so it holds the slot only until a named
    // piece with a spine bone comes.
    const FakePiece loose = {{"gm_U01_C_Neck1_CB", "gm_U01_L_Trap"}, "loose_fb1_1"};
    const FakePiece spine = {{"gm_U01_C_Pelvis_CB", "gm_U01_C_Spine3_CF"}, "spine_fb1_2"};
    // Same bones as the piece above but in lower case. They still name the top, yet they don't
    // count as reaching the spine: that check minds the case, unlike the one for the slot.
    const FakePiece lower_case = {{"gm_u01_c_pelvis_cb", "gm_u01_c_spine3_cf"}, "lower_fb1_3"};
    // An empty model name can't hold the slot even at the front of the list, so the loose piece
    // behind it is taken.
    const FakePiece unnamed = {{"gm_U01_C_Pelvis_CB", "gm_U01_C_Spine1_CB"}, ""};
    struct Case {
        const char* why;
        std::vector<FakePiece> pieces;
        const char* top;
    };
    const Case cases[] = {
        {"a later piece at the spine wins", {loose, spine}, "spine_fb1_2"},
        {"a piece at the spine stays", {spine, loose}, "spine_fb1_2"},
        {"without the spine the first stays", {loose, lower_case}, "loose_fb1_1"},
        {"of two at the spine the first stays",
         {spine, {spine.bones, "other_fb1_4"}},
         "spine_fb1_2"},
        {"a piece without a model name leaves the slot to the next",
         {unnamed, loose},
         "loose_fb1_1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<FakePiece> pieces = {kBody};
        pieces.insert(pieces.end(), c.pieces.begin(), c.pieces.end());
        EXPECT_EQ(recognise(pieces).garment[GarmentSlot::top], c.top);
    }
}

TEST(RecogniseGarments, AModelNameIsLookedUpOnlyWhenItCanChangeTheSlot) {
    // Piece 0 is the body. Piece 1 takes the top and is at the spine, so piece 2 can't replace it
    // and its name isn't asked for. Piece 3 takes the bra, and piece 4, which has no spine bone,
    // can't take it back. That leaves lookups of 1 and 3 only.
    FakeSkeleton skeleton({kBody,
                           {{"gm_U01_C_Spine0_CB", "gm_U01_C_Spine3_CF"}, kTshirt},
                           {{"gm_U01_C_Neck1_CB", "gm_U01_L_Trap"}, "later_fb1_1"},
                           {{"gm_bra_l_strap01_c"}, "bra_fb1_1"},
                           {{"gm_bra_r_strap01_c"}, "bra_fb1_2"}});
    GarmentStore store;
    const WornGarments worn = recognise_garments(skeleton, {}, store);
    EXPECT_EQ(skeleton.models_looked_up, (std::vector<std::size_t>{1, 3}));
    EXPECT_EQ(worn.garment[GarmentSlot::bra], "bra_fb1_1");
}

TEST(RecogniseGarments, AGarmentWithoutAModelNameIsPresentWithNoSizes) {
    GarmentStore store;
    store.learn_item(7, kJacket);
    store.set_value("p_lucia_jacket_fb1_003", GarmentField::size, 4);
    const WornGarments worn =
        recognise({kBody, {{"gm_U01_C_Spine0_CB"}, ""}}, {item(7, "jackets")}, &store);
    // Presence comes from the bones alone, so it holds even though the name is empty.
    EXPECT_TRUE(worn.present[GarmentSlot::top]);
    EXPECT_EQ(worn.garment[GarmentSlot::top], "");
    // Nothing is confirmed, so the jacket seen before counts as worn over it.
    EXPECT_EQ(worn.settings[GarmentSlot::top][GarmentField::size], 4);
    EXPECT_EQ(worn.also_worn[GarmentSlot::top], "p_lucia_jacket_fb1_003");
    // The empty name must not be learnt in place of the model the item already had.
    EXPECT_EQ(store.seen_model(7), kJacket);
}

TEST(RecogniseGarments, TheWalkStopsAtAnUnreadablePieceOrOnceEveryBoneIsCounted) {
    const FakePiece top = {{"gm_U01_C_Spine0_CB"}, kTshirt};
    const FakePiece bottoms = {{"GM_L01_C_Pelvis_LB"}, kJeans};
    // Both copies differ from the top in one flag only. An unreadable address ends the walk, so
    // the bottoms behind it are lost; an unreadable bone array only skips that piece, and the
    // bottoms are still found. A piece with no bones is passed over in the same way.
    FakePiece unreadable = top;
    unreadable.readable = false;
    FakePiece no_bone_array = top;
    no_bone_array.bones_readable = false;

    EXPECT_FALSE(recognise({kBody, unreadable, bottoms}).present[GarmentSlot::bottoms]);
    const WornGarments past_array = recognise({kBody, no_bone_array, bottoms});
    EXPECT_FALSE(past_array.present[GarmentSlot::top]);
    EXPECT_TRUE(past_array.present[GarmentSlot::bottoms]);
    EXPECT_TRUE(recognise({kBody, {{}, "empty_fb1_1"}, bottoms}).present[GarmentSlot::bottoms]);

    FakeSkeleton counted({kBody, top, bottoms});
    // The body's 3 bones and the top's 1 make 4, so the count is reached after the top and the
    // bottoms are never visited.
    counted.set_bone_count(static_cast<std::uint32_t>(kBody.bones.size() + 1));
    GarmentStore store;
    const WornGarments worn = recognise_garments(counted, {}, store);
    EXPECT_TRUE(worn.present[GarmentSlot::top]);
    EXPECT_FALSE(worn.present[GarmentSlot::bottoms]);
}

TEST(RecogniseGarments, NothingWornGivesNoSizes) {
    // An item without a piece on the skeleton makes no slot present, so the result equals a
    // default WornGarments.
    EXPECT_EQ(recognise({kBody}, {item(1, "tshirts")}), WornGarments{});
    EXPECT_EQ(recognise({}), WornGarments{});
}

TEST(RecogniseGarments, TheItemOfTheTopIsLearntAndAJacketSeenBeforeRaisesIt) {
    GarmentStore store;
    store.learn_item(0x30, kJacket);
    store.set_value("p_lucia_jacket_fb1_003", GarmentField::size, 6);
    store.set_value("p_lucia_jacket_fb1_003", GarmentField::under, 1);
    store.set_value("p_lucia_tshirt_fb1_005", GarmentField::size, 2);
    store.set_value("p_lucia_tshirt_fb1_005", GarmentField::under, 20);
    // Clears the changed mark left by the setup, so that changed() further down can only be true
    // because item 0x10 was learnt.
    store.take_for_write();

    const WornGarments worn =
        recognise({kBody, {{"gm_U01_C_Spine0_CB", "gm_U01_C_Spine3_CF"}, kTshirt}},
                  {item(0x10, "alttshirts"), item(0x30, "jackets"), item(0x50, "pants")}, &store);
    EXPECT_EQ(store.seen_model(0x10), kTshirt);
    EXPECT_TRUE(store.changed());
    // No bottoms piece is on the skeleton, so there is no model to tie the pants item to.
    EXPECT_EQ(store.seen_model(0x50), std::nullopt);
    const GarmentSettings& top = worn.settings[GarmentSlot::top];
    // The larger value is taken field by field and not from one garment as a whole: size is 6 from
    // the jacket over the t-shirt's 2, while under stays the t-shirt's 20 over the jacket's 1.
    EXPECT_EQ(top[GarmentField::size], 6);
    EXPECT_EQ(top[GarmentField::under], 20);
    EXPECT_EQ(worn.also_worn[GarmentSlot::top], "p_lucia_jacket_fb1_003");
    EXPECT_EQ(worn.under, 20);
}

TEST(RecogniseGarments, ItemsOfTheGarmentsOwnKeyRaiseNothing) {
    GarmentStore store;
    // Version v1 and the worn v2 share the key p_lucia_tshirt_fb1_005. The item is therefore the
    // garment itself, not something worn over it, and also_worn stays empty.
    store.learn_item(0x11, "p_lucia_tshirt_fb1_005_v1");
    store.set_value("p_lucia_tshirt_fb1_005", GarmentField::size, 3);
    // Two items of the t-shirt's category: which one is the t-shirt can't be told.
    const WornGarments worn =
        recognise({kBody, {{"gm_U01_C_Spine0_CB"}, kTshirt}},
                  {item(0x11, "tshirts"), item(0x12, "proxytshirts")}, &store);
    EXPECT_EQ(store.seen_model(0x12), std::nullopt);
    EXPECT_EQ(worn.also_worn[GarmentSlot::top], "");
    EXPECT_EQ(worn.settings[GarmentSlot::top][GarmentField::size], 3);
}

TEST(RecogniseGarments, AnItemCountsForEverySlotItsCategoryIsWornIn) {
    GarmentStore store;
    // The swimsuit is none of the three models on the skeleton, so in each slot it counts as worn
    // besides the garment there and lifts belly from 0 to 9.
    store.learn_item(0x70, "s_swimsuit_fb1_001");
    store.set_value("s_swimsuit_fb1_001", GarmentField::belly, 9);
    const WornGarments worn = recognise({kBody,
                                         {{"gm_U01_C_Spine0_CB"}, kTshirt},
                                         {{"GM_L01_C_Pelvis_LB"}, kJeans},
                                         {{"gm_bra_l_strap01_c"}, "b_bra_fb1_002"}},
                                        {item(0x70, "swimsuit")}, &store);
    for (const GarmentSlot slot : kGarmentSlots) {
        EXPECT_EQ(worn.settings[slot][GarmentField::belly], 9) << slot_word(slot);
        EXPECT_EQ(worn.also_worn[slot], "s_swimsuit_fb1_001") << slot_word(slot);
    }
}

TEST(RecogniseGarments, TheWholeBodyTakesTheLargestOfThePresentSlots) {
    GarmentStore store;
    const auto set = [&](const char* key, GarmentField field, float value) {
        store.set_value(key, field, value);
    };
    set("p_lucia_tshirt_fb1_005", GarmentField::chest, 12);
    set("p_lucia_tshirt_fb1_005", GarmentField::arms, 7);
    set("p_lucia_pants_fb1_012", GarmentField::butt, 30);
    set("p_lucia_pants_fb1_012", GarmentField::love, 40);
    set("p_lucia_pants_fb1_012", GarmentField::arms, 44);
    set("b_bra_fb1_002", GarmentField::chest, 25);
    const WornGarments worn = recognise({kBody,
                                         {{"gm_U01_C_Spine0_CB"}, kTshirt},
                                         {{"GM_L01_C_Pelvis_LB"}, kJeans},
                                         {{"gm_bra_l_strap01_c"}, "b_bra_fb1_002"}},
                                        {}, &store);
    // The bra's 25 beats the t-shirt's 12. Butt and love come from the pants, the one garment that
    // sets them, and under stays 0 because no slot has it. The pants' arms value of 44 must not
    // win over the top's 7.
    EXPECT_EQ(worn.chest, 25);
    EXPECT_EQ(worn.butt, 30);
    EXPECT_EQ(worn.love, 40);
    EXPECT_EQ(worn.under, 0);
    EXPECT_EQ(worn.arms, 7); // the top's only
}

TEST(RecogniseGarments, ADressIsTheTopAndTheBottomsWithTheDressSizes) {
    GarmentStore store;
    const char* dress = "p_lucia_shirtdress_fb1_021_long";
    // The store holds no sizes, so these come from the type word "shirtdress": hips 15 and butt
    // 10. Both pieces carry the same model name, and each fills its own slot.
    const WornGarments worn = recognise({kBody,
                                         {{"GM_U01_C_Spine0_CF", "GM_U01_C_Spine3_CB"}, dress},
                                         {{"GM_L01_C_Pelvis_LB"}, dress}},
                                        {item(0x40, "dress")}, &store);
    EXPECT_EQ(worn.garment[GarmentSlot::top], dress);
    EXPECT_EQ(worn.garment[GarmentSlot::bottoms], dress);
    EXPECT_EQ(worn.settings[GarmentSlot::bottoms][GarmentField::hips], 15);
    EXPECT_EQ(worn.butt, 10);
    // Two slots show the dress but there is one item, which is learnt with the model they share.
    EXPECT_EQ(store.seen_model(0x40), dress);
}

} // namespace
} // namespace ampleform
