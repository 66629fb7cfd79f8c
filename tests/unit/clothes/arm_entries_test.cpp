// The shoulders' and arms' entries a rebuild makes: the upper arms', and the
// follow of the shoulder's skin and of the garments' shoulder bones, set on
// the bones' own entries where they have one.
#include "clothes/arm_entries.h"
#include "fit_skeleton_fake.h"

#include <gtest/gtest.h>
#include <limits>

namespace ampleform {
namespace {

using testing::FakeBone;
using testing::FakePiece;
using testing::FakeSkeleton;

FakeBone child(const char* name, const char* parent, Vec3 rest = {0.1f, 0, 0}) {
    FakeBone bone{name, rest};
    bone.parent = parent;
    return bone;
}

FakePiece body(std::vector<FakeBone> more = {}) {
    FakePiece piece{{{"SKEL_ROOT", {0, 0, 0}},
                     child("SKEL_L_Clavicle", "SKEL_ROOT", {0.05f, 0, 0.45f}),
                     child("SKEL_R_Clavicle", "SKEL_ROOT", {-0.05f, 0, 0.45f}),
                     child("SKEL_L_UpperArm", "SKEL_L_Clavicle", {0.15f, 0.01f, 0}),
                     child("SKEL_R_UpperArm", "SKEL_R_Clavicle", {-0.15f, 0.01f, 0}),
                     child("SKEL_L_Forearm", "SKEL_L_UpperArm", {0.28f, 0, 0})}};
    piece.bones.insert(piece.bones.end(), more.begin(), more.end());
    return piece;
}

const FitEntry* entry_of(const FitRecord& record, std::int32_t bone) {
    for (const FitEntry& entry : record.in_use())
        if (entry.bone == bone)
            return &entry;
    return nullptr;
}

FitRecord& fresh_record() {
    static FitRecord record;
    record.begin(0x1000, 1, 64);
    return record;
}

TEST(ArmEntries, EachUpperArmGetsItsSideForearmAndRest) {
    FakeSkeleton skeleton({body()});
    FitRecord& record = fresh_record();
    make_arm_entries(record, skeleton);
    ASSERT_EQ(record.entry_count, 2);
    const FitEntry& left = record.entries[0];
    const FitEntry& right = record.entries[1];
    EXPECT_TRUE(left.arm && right.arm);
    EXPECT_EQ(left.bone, 3);
    EXPECT_EQ(left.side, 1.0f);
    EXPECT_EQ(left.forearm, 5);
    EXPECT_EQ(left.rest_translation, (Vec3{0.15f, 0.01f, 0}));
    EXPECT_EQ(right.bone, 4);
    EXPECT_EQ(right.side, -1.0f);
    EXPECT_EQ(right.forearm, -1); // the skeleton has no right forearm
    EXPECT_EQ(left.gain, 0.0f);
}

TEST(ArmEntries, NoEntryForAnArmThatIsMissingOrDoesNotReachOut) {
    FakePiece without_right = body();
    without_right.bones[4].name = "SKEL_R_Other";
    without_right.bones[3].rest = {0, 0.1f, 0};
    FakeSkeleton skeleton({without_right});
    FitRecord& record = fresh_record();
    make_arm_entries(record, skeleton);
    EXPECT_EQ(record.entry_count, 0);
}

TEST(ShoulderEntries, SkinAndGarmentShoulderBonesFollowTheirClavicle) {
    FakeSkeleton skeleton(
        {body({child("BM_L_DeltoidMid", "SKEL_L_UpperArm"),
               child("BM_R_Trapezius", "SKEL_R_Clavicle"),
               child("BM_R_PectoralisLo", "SKEL_ROOT")}),
         {{child("GM_U01_C_Spine1_CF", "SKEL_ROOT"), child("GM_U01_L_Delt_O", "SKEL_L_UpperArm"),
           child("gm_u01_R_TRAP", "SKEL_R_Clavicle"), child("GM_U01_L_Delt_X", "SKEL_L_UpperArm"),
           child("gm_u01_l_delt_b", "SKEL_L_UpperArm"),
           child("GM_U01_L_Delt", "SKEL_L_UpperArm")}}});
    FitRecord& record = fresh_record();
    // The top's shoulder bone already moves with the top's size.
    record.add(make_move_entry(8, 0.05f, 0.1f, false, {0.1f, 0, 0}, {1, 1, 1}));
    make_shoulder_entries(skeleton, record);

    struct Follows {
        std::int32_t bone;
        float follow;
        std::int32_t parent;
        std::int32_t clavicle;
    };
    const Follows expected[] = {
        {6, 1.0f, 3, 1},  // BM_L_DeltoidMid
        {7, 0.35f, 2, 2}, // BM_R_Trapezius
        {8, 0.5f, 0, 2},  // BM_R_PectoralisLo
        {10, 0.9f, 3, 1}, // GM_U01_L_Delt_O
        {11, 0.3f, 2, 2}, // gm_u01_R_TRAP: the ending in any case
    };
    for (const Follows& follow : expected) {
        SCOPED_TRACE(follow.bone);
        const FitEntry* entry = entry_of(record, follow.bone);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->follow, follow.follow);
        EXPECT_EQ(entry->follow_parent, follow.parent);
        EXPECT_EQ(entry->follow_clavicle, follow.clavicle);
        EXPECT_FALSE(entry->arm);
    }
    // The pectoral's own entry took the follow; no second entry for it.
    EXPECT_EQ(record.entries[0].bone, 8);
    EXPECT_EQ(record.entries[0].gain, 0.05f);
    EXPECT_EQ(record.entry_count, 5);
    // A new follow entry moves the bone by nothing else and counts as skin.
    EXPECT_EQ(entry_of(record, 6)->gain, 0.0f);
    EXPECT_TRUE(entry_of(record, 6)->skin);
    // An unknown ending, a side in lower case, and no ending: no follow.
    EXPECT_EQ(entry_of(record, 12), nullptr);
    EXPECT_EQ(entry_of(record, 13), nullptr);
    EXPECT_EQ(entry_of(record, 14), nullptr);
}

TEST(ShoulderEntries, NoFollowWithoutParentClavicleOrFiniteRest) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    FakePiece no_right_clavicle = body({child("BM_R_DeltoidMid", "SKEL_R_UpperArm"),
                                        {"BM_L_DeltoidFront", {0.1f, 0, 0}},
                                        child("BM_L_DeltoidBack", "SKEL_L_UpperArm", {nan, 0, 0}),
                                        child("BM_L_Scapula", "SKEL_L_Clavicle")});
    no_right_clavicle.bones[2].name = "SKEL_R_Collar";
    FakeSkeleton skeleton(
        {no_right_clavicle, {{{"SKEL_Other"}, child("GM_U01_L_Delt_O", "SKEL_L_UpperArm")}}});
    FitRecord& record = fresh_record();
    make_shoulder_entries(skeleton, record);
    // Only the scapula: the right side lacks its clavicle, the front deltoid
    // its parent, the back one a finite rest; a piece that is not a
    // garment's is left whole.
    ASSERT_EQ(record.entry_count, 1);
    EXPECT_EQ(record.entries[0].bone, 9);
}

} // namespace
} // namespace ampleform
