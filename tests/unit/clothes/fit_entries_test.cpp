// The entries a rebuild makes for one skeleton from what it wears: the gains
// of garment and skin bones, which bones of which pieces get one, and what a
// rebuild takes over from the record before it.
#include "clothes/fit_entries.h"
#include "clothes/garment_bones.h"
#include "fit_skeleton_fake.h"
#include "garment_sizes.h"

#include <gtest/gtest.h>
#include <limits>

namespace ampleform {
namespace {

using testing::garment_sizes;

using testing::FakeBone;
using testing::FakePiece;
using testing::FakeSkeleton;

// Puts fake skeletons and worn sizes through the functions that add entries to a record, then
// checks which bones got one and with what gain. An entry names its bone by the index in the whole
// skeleton, counted through the pieces in order, so the expected numbers depend on how many bones
// stand in the pieces before. The weights by bone name are tested first, since the expected gains
// build on them. This helper fills one slot; given an earlier result as its last argument, it adds
// the slot to those already worn.
WornGarments wearing(GarmentSlot slot, GarmentSettings sizes, WornGarments worn = {}) {
    worn.present[slot] = true;
    worn.garment[slot] = "a_garment";
    worn.settings[slot] = sizes;
    return worn;
}

// The gain each bone got, by bone index; none for a bone without an entry.
std::optional<float> gain_of_bone(const FitRecord& record, std::int32_t bone) {
    // The first match wins, so a second entry for the same bone would go unseen here; tests that
    // care about that compare the whole list of bones.
    for (const FitEntry& entry : record.in_use())
        if (entry.bone == bone)
            return entry.gain;
    return std::nullopt;
}

FitRecord empty_record() {
    FitRecord record{};
    return record;
}

TEST(GarmentBones, BellyWeightByTheWordAfterTheMiddleAndTheEnding) {
    // Case counts here: gm_U01_c_spine1_cf gets 0 where gm_U01_C_Spine1_CF gets 1. The ending is
    // the last word, so the extra X in gm_U01_C_Spine1_X_CF changes nothing, while a name without
    // an ending gets 0.
    const std::pair<const char*, float> cases[] = {
        {"gm_U01_C_Spine1_CF", 1.0f}, {"gm_U01_C_Spine0_LF", 1.0f}, {"gm_U01_C_Spine1_L", 0.4f},
        {"gm_U01_C_Spine0_R", 0.4f},  {"gm_U01_C_Spine1_CB", 0},    {"GM_L01_C_Pelvis_CF", 0.7f},
        {"GM_L01_C_Pelvis_LB", 0},    {"GM_L01_C_Pelvis_L", 0},     {"gm_U01_C_Spine3_RF", 0.4f},
        {"gm_U01_C_Spine3_L", 0},     {"gm_U01_C_Spine4_CF", 0},    {"gm_U01_c_spine1_cf", 0},
        {"gm_U01_C_Spine1", 0},       {"gm_U01_L_Delt_O", 0},       {"gm_U01_C_Spine1_X_CF", 1.0f},
    };
    for (const auto& [name, weight] : cases)
        EXPECT_FLOAT_EQ(belly_weight(name), weight) << name;
}

TEST(GarmentBones, HipsWeightOfTheBottomsBonesAtHipsAndButt) {
    // Unlike the belly's weights, these hold for lower-case names too. The ending must match as a
    // whole (LBX gets 0 though LB gets 1), and the same pelvis bone under the U01 prefix gets 0.
    const std::pair<const char*, float> cases[] = {
        {"GM_L01_C_Pelvis_LB", 1.0f},    {"gm_l01_c_pelvis_rb", 1.0f},
        {"GM_L01_C_Pelvis_L", 0.8f},     {"GM_L01_C_Pelvis_R", 0.8f},
        {"GM_L01_C_Pelvis_CB", 0.5f},    {"GM_L01_L_ThighButt_CB", 0.7f},
        {"GM_L01_R_ThighButt_CB", 0.7f}, {"GM_L01_L_Thigh01_O", 0.5f},
        {"GM_L01_C_Pelvis_LBX", 0},      {"GM_L01_C_Pelvis", 0},
        {"GM_U01_C_Pelvis_LB", 0},       {"GM_L01_L_Thigh02_O", 0},
    };
    for (const auto& [name, weight] : cases)
        EXPECT_FLOAT_EQ(hips_weight(name), weight) << name;
}

TEST(GarmentBones, KnownGarmentBonesByTheHashOfTheirNames) {
    for (const char* known :
         {"gm_bra_c_spine4_c", "GM_BRA_R_STRAP01_C", "gm_bra_l_breast04_i", "gm_l01_c_pelvis_cm",
          "gm_l01_c_spine1_rf", "gm_l01_r_thighbutt_cb", "gm_u01_c_neck1_lb", "gm_u01_c_spine3_r",
          "gm_u01_c_spine5_cf", "gm_u01_c_trap", "gm_u01_l_armpit", "GM_U01_R_Thigh01_O"})
        EXPECT_TRUE(is_known_garment_bone(name_hash(known))) << known;
    // Most of these are one word away from a known form, such as another ending, side or number,
    // so a check that only looked at the start of a name would fail here.
    for (const char* unknown : {"gm_bra_c_spine4_l", "gm_bra_l_breast04_o", "gm_l01_c_spine0_cm",
                                "gm_l01_c_thighbutt_cb", "gm_u01_c_neck1_l", "gm_u01_c_spine4_l",
                                "gm_u01_l_thigh01_i", "gm_u02_c_trap", "BM_Stomach", ""})
        EXPECT_FALSE(is_known_garment_bone(name_hash(unknown))) << unknown;
}

TEST(GarmentEntries, AGarmentBoneTakesItsSlotsSizesAsFarAsItReaches) {
    struct Case {
        const char* bone;
        WornGarments worn;
        std::optional<float> gain;
    };
    // The gains are percentages as fractions: the first size, plus the second times the belly
    // weight, less the third times the hips weight. For Spine1_L that is 5 + 10 * 0.4 = 9, so
    // 0.09; for Pelvis_L it is 2 - 10 * 0.8 = -6, so -0.06. The last two cases get no entry at
    // all, rather than one with a gain of 0: a top's bone with only bottoms worn, and a size of 0.
    const Case cases[] = {
        {"gm_U01_C_Spine1_CF", wearing(GarmentSlot::top, garment_sizes(5, 10)), 0.15f},
        {"gm_U01_C_Spine1_L", wearing(GarmentSlot::top, garment_sizes(5, 10)), 0.09f},
        {"GM_L01_C_Pelvis_LB", wearing(GarmentSlot::bottoms, garment_sizes(0, 0, 15)), -0.15f},
        {"GM_L01_C_Pelvis_L", wearing(GarmentSlot::bottoms, garment_sizes(2, 0, 10)), -0.06f},
        {"gm_bra_l_breast02_c", wearing(GarmentSlot::bra, garment_sizes(4)), 0.04f},
        {"gm_srfl_cloth", wearing(GarmentSlot::top, garment_sizes(3)), 0.03f},
        {"gm_U01_C_Spine1_CF", wearing(GarmentSlot::bottoms, garment_sizes(5, 10)), std::nullopt},
        {"gm_U01_C_Spine1_CF", wearing(GarmentSlot::top, garment_sizes(0)), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bone);
        // The bone under test is the first of the second piece, so its index in the skeleton is 1
        // while its index in the piece is 0. An entry that held the piece's index would not be
        // found.
        FakeSkeleton skeleton({{{{"SKEL_ROOT"}}}, {{{c.bone}}}});
        FitRecord record = empty_record();
        add_garment_entries(skeleton, c.worn, record);
        const std::optional<float> gain = gain_of_bone(record, 1);
        // Past this line both gains are set or both are empty, so a set gain means that c.gain can
        // be read too.
        ASSERT_EQ(gain.has_value(), c.gain.has_value());
        if (gain) {
            EXPECT_FLOAT_EQ(*gain, *c.gain);
        }
    }
}

TEST(GarmentEntries, PiecesThatAreNoGarmentsAreSkippedWholeAndUnreadableNamesKnownByHash) {
    FakeBone unreadable_known{"gm_u01_c_spine4_cf"};
    unreadable_known.name_readable = false;
    FakeBone unreadable_unknown{"some_bone"};
    unreadable_unknown.name_readable = false;
    // A piece that opens with a bone that is no garment's gets no entries, even for a garment bone
    // further on, as with bone 1. In a piece that opens with a garment bone, the others are judged
    // one by one: BM_Stomach (3) is left out and bone 4 after it still gets its entry.
    FakeSkeleton skeleton({
        {{{"SKEL_ROOT"}, {"gm_U01_C_Spine1_CF"}}}, // 0, 1: the body's piece with a stray
        {{{"gm_U01_C_Spine0_CF"}, {"BM_Stomach"}, {"gm_U01_L_Delt_O"}}}, // 2, 3, 4
        {{unreadable_known, {"gm_U01_C_Spine0_L"}}},                     // 5, 6
        {{unreadable_unknown, {"gm_U01_C_Spine0_R"}}},                   // 7, 8: skipped
        {{{"gm_U01_C_Neck1_CF"}, unreadable_unknown}},                   // 9, 10
    });
    FitRecord record = empty_record();
    add_garment_entries(skeleton, wearing(GarmentSlot::top, garment_sizes(5, 10)), record);
    std::vector<std::int32_t> bones;
    for (const FitEntry& entry : record.in_use())
        bones.push_back(entry.bone);
    EXPECT_EQ(bones, (std::vector<std::int32_t>{2, 4, 5, 6, 9}));
    EXPECT_FLOAT_EQ(*gain_of_bone(record, 5), 0.05f) << "known by its hash: the top's size";
    for (const FitEntry& entry : record.in_use()) {
        EXPECT_FALSE(entry.skin);
        EXPECT_FLOAT_EQ(entry.scale_limit, 0.1f);
        EXPECT_FALSE(entry.translation_written);
    }
}

TEST(GarmentEntries, WhatCantBeReadOrIsNotFiniteMakesNoEntry) {
    FakeBone lost{"gm_U01_C_Spine0_CB"};
    lost.record_readable = false;
    FakeBone far_away{"gm_U01_C_Spine1_CB", {std::numeric_limits<float>::infinity(), 0, 0}};
    FakeBone squashed{"gm_U01_C_Spine3_CB"};
    squashed.scale = {1, std::numeric_limits<float>::quiet_NaN(), 1};
    FakePiece unreadable{{{"gm_U01_C_Spine5_CB"}}};
    unreadable.readable = false;
    // The three failures reach differently far. The lost bone 1 also costs bone 2, the rest of its
    // piece; the values that aren't finite cost only their own bones, 3 and 4; the unreadable
    // piece costs all that follows, so bone 7 gets nothing.
    FakeSkeleton skeleton({
        {{{"gm_U01_C_Neck1_CB"},
          lost,
          {"gm_U01_C_Neck1_LB"}}}, // a record that can't be read ends the piece
        {{far_away, squashed, {"gm_U01_C_Spine4_CB"}}},
        unreadable, // ends the walk
        {{{"gm_U01_C_Pelvis_CB"}}},
    });
    FitRecord record = empty_record();
    add_garment_entries(skeleton, wearing(GarmentSlot::top, garment_sizes(5)), record);
    std::vector<std::int32_t> bones;
    for (const FitEntry& entry : record.in_use())
        bones.push_back(entry.bone);
    // The second piece still starts at 3 although the walk through the first stopped at bone 1.
    // Indices advance by a piece's bone count, not by the bones read, which makes the last bone of
    // the second piece 5.
    EXPECT_EQ(bones, (std::vector<std::int32_t>{0, 5}));
}

TEST(GarmentEntries, AFullRecordTakesNoMore) {
    // Ten garment bones more than a record holds, each of which would get an entry if there were
    // room.
    std::vector<FakeBone> many(kMaxFitEntries + 10, FakeBone{"gm_U01_C_Spine1_CF"});
    FakeSkeleton skeleton({{many}});
    FitRecord record = empty_record();
    add_garment_entries(skeleton, wearing(GarmentSlot::top, garment_sizes(5)), record);
    EXPECT_EQ(record.entry_count, static_cast<std::int32_t>(kMaxFitEntries));
    add_skin_entries(
        skeleton,
        [] {
            WornGarments worn;
            worn.under = 50;
            return worn;
        }(),
        record);
    EXPECT_EQ(record.entry_count, static_cast<std::int32_t>(kMaxFitEntries));
}

TEST(SkinEntries, TheSkinUnderClothesTakesBackItsShareByTheGarmentsSizes) {
    FakeSkeleton skeleton({{{{"SKEL_ROOT"},
                             {"BM_StomachUpper"},
                             {"BM_Stomach"},
                             {"BM_L_Spine1"},
                             {"BM_L_Breast"},
                             {"BM_R_Butt"},
                             {"BM_L_Thigh"},
                             {"BM_L_Bicep"}}}});
    WornGarments worn;
    worn.under = 30;
    worn.chest = 20;
    worn.butt = 10;
    worn.arms = 10;
    FitRecord record = empty_record();
    add_skin_entries(skeleton, worn, record);
    struct Expected {
        // Gains are negative because the skin is drawn in. With under at 30, the full share is
        // -0.3, a share of 0.8 gives -0.24 and one of 0.5 gives -0.15.
        std::int32_t bone;
        float gain;
        float scale_limit;
    };
    // In the order of the skin bones' table, not of the skeleton.
    const Expected expected[] = {{2, -0.3f, 0.1f}, {1, -0.24f, 0.1f}, {3, -0.15f, 0.1f},
                                 {4, -0.2f, 0.1f}, {5, -0.1f, 0.1f},  {6, -0.05f, 0.1f},
                                 {7, -0.1f, 0.35f}};
    // An assertion that ends the test, since the loop below would otherwise read entries beyond
    // those filled. The count also shows that SKEL_ROOT got none.
    ASSERT_EQ(record.entry_count, static_cast<std::int32_t>(std::size(expected)));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const FitEntry& entry = record.entries[i];
        EXPECT_EQ(entry.bone, expected[i].bone);
        EXPECT_FLOAT_EQ(entry.gain, expected[i].gain);
        EXPECT_FLOAT_EQ(entry.scale_limit, expected[i].scale_limit);
        EXPECT_TRUE(entry.skin);
    }
}

TEST(SkinEntries, NothingWornAsksTheGameForNoBone) {
    // Both bones exist in the skeleton, so an empty record can't come from a failed lookup.
    FakeSkeleton skeleton({{{{"BM_Stomach"}, {"BM_L_Breast"}}}});
    FitRecord record = empty_record();
    add_skin_entries(skeleton, WornGarments{}, record);
    EXPECT_EQ(record.entry_count, 0);
    // The entry count alone would also be 0 if bones were looked up and then dropped; the fake's
    // counter tells the two apart.
    EXPECT_EQ(skeleton.lookups, 0);
}

TEST(CarryOver, ABonesEntryKeepsWhatTheMoveStepSawAndWroteAcrossARebuild) {
    FitRecord previous = empty_record();
    FitEntry seen = make_move_entry(7, 0.05f, 0.1f, false, {0, 0, 0.1f}, {1, 1, 1});
    // Source and written values differ on purpose, 0.2 against 0.205 and 1.1 against 1.105, so
    // that mixing up the two would show.
    seen.source_translation = {0, 0, 0.2f};
    seen.written_translation = {0, 0, 0.205f};
    seen.translation_written = true;
    seen.source_scale = {1.1f, 1.1f, 1.1f};
    seen.written_scale = {1.105f, 1.105f, 1.105f};
    seen.scale_written = true;
    previous.add(make_move_entry(3, 0.05f, 0.1f, false, {}, {1, 1, 1}));
    previous.add(seen);

    FitRecord fresh = empty_record();
    // Bone 9 has no entry in the previous record and must stay unwritten, while the previous
    // record's bone 3 has none in the fresh one.
    fresh.add(make_move_entry(9, 0.1f, 0.1f, false, {0, 0, 0.3f}, {1, 1, 1}));
    fresh.add(make_move_entry(7, 0.1f, 0.1f, false, {0, 0, 0.1f}, {1, 1, 1}));
    carry_over(previous, fresh);

    const FitEntry& kept = fresh.entries[1];
    // Compared exactly, not nearly: the values must be taken over as they were, not worked out
    // again from the new gain.
    EXPECT_EQ(kept.source_translation, seen.source_translation);
    EXPECT_EQ(kept.written_translation, seen.written_translation);
    EXPECT_TRUE(kept.translation_written);
    EXPECT_EQ(kept.source_scale, seen.source_scale);
    EXPECT_EQ(kept.written_scale, seen.written_scale);
    EXPECT_TRUE(kept.scale_written);
    EXPECT_FLOAT_EQ(kept.gain, 0.1f) << "the new sizes apply";
    EXPECT_FALSE(fresh.entries[0].translation_written) << "a bone new to the record";
}

} // namespace
} // namespace ampleform
