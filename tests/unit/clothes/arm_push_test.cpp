// Keeping the arms off the hips: the hip surface each character has, what a
// rebuild makes of it for a skeleton, and the least angle the poses ask of
// each arm, pushed out fast and let back slowly.
#include "clothes/arm_push.h"
#include "clothes/arm_push_setup.h"
#include "clothes/hip_points.h"
#include "clothes/rest_model.h"
#include "hip_scene.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>
#include <set>
#include <string>

namespace ampleform {
namespace {

using testing::about;
using testing::ArmPose;
using testing::child;
using testing::FakeBone;
using testing::FakePiece;
using testing::FakePose;
using testing::FakeSkeleton;
using testing::hip_body;
using testing::HipBody;
using testing::HipScene;

Vec3 at_mm(const HipPoint& point) {
    return Vec3{static_cast<float>(point.x), static_cast<float>(point.y),
                static_cast<float>(point.z)} *
           0.001f;
}

TEST(HipPoints, EachCharacterHasRowsOfLoopsFromFrontRoundTheSideToTheBack) {
    for (const Character character : kCharacters) {
        SCOPED_TRACE(character_name(character));
        const std::span<const HipPoint> points = hip_points_of(character);
        ASSERT_EQ(points.size(), kHipPoints);
        const int heights[kHipRows] = {18, -32, -82, -132, -182, -232, -292, -352, -412};
        for (std::size_t r = 0; r < kHipRows; ++r) {
            const HipPoint* row = &points[kHipRowPoints * r];
            const HipPoint& side = row[kHipSidePoint];
            EXPECT_EQ(side.y, 0);
            EXPECT_LT(row[0].y, -60);
            EXPECT_GT(row[kHipRowPoints - 1].y, 60);
            for (std::size_t i = 0; i < kHipRowPoints; ++i) {
                EXPECT_EQ(row[i].z, heights[r]);
                EXPECT_LE(row[i].x, side.x);
                if (i > 0) {
                    EXPECT_GT(row[i].y, row[i - 1].y); // front to back
                }
                int percent = 0;
                for (const HipPoint::Weight& weight : row[i].weights) {
                    EXPECT_LT(weight.hip_bone, kHipBones);
                    percent += weight.percent;
                }
                EXPECT_EQ(percent, 100);
            }
        }
    }
    EXPECT_TRUE(hip_points_of(Character::none).empty());
    // The rows as the game's bodies have them.
    const HipPoint& waist_front = hip_points_of(Character::jason)[0];
    EXPECT_EQ(at_mm(waist_front), at_mm({80, -109, 18, {}}));
    EXPECT_EQ(waist_front.weights[0].percent, 43);
    EXPECT_EQ(hip_bone_name(waist_front.weights[0].hip_bone, BodySide::left), "bm_stomach");
    EXPECT_EQ(hip_points_of(Character::jason)[8 * 4 + 3].x, 197);
    EXPECT_EQ(hip_points_of(Character::jason)[8 * 8 + 3].x, 192);
    EXPECT_EQ(hip_points_of(Character::lucia)[3].x, 150);
    EXPECT_EQ(hip_bone_name(10, BodySide::right), "bm_stomach_r_low");
    EXPECT_EQ(hip_bone_name(8, BodySide::right), "bm_rearspine1");
}

TEST(RestModel, ComposesDownTheParentsAndGivesUpOnBadChains) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    FakeSkeleton skeleton({{{
        child("root", "", {0, 0, 1}, about({0, 0, 1}, 90)),
        child("spine", "root", {0.1f, 0, 0}, about({0, 0, 1}, 90)),
        child("arm", "spine", {0.2f, 0, 0}),
        child("own_parent", "own_parent", {0.3f, 0, 0}),
        child("loop_a", "loop_b", {0, 0, 0}),
        child("loop_b", "loop_a", {0, 0, 0}),
        child("bad", "", {0, 0, 0}, {nan, 0, 0, 1}),
        child("under_bad", "bad", {0, 0, 0}),
    }}});
    const std::optional<RestModel> arm = rest_model_transform(skeleton, 2);
    ASSERT_TRUE(arm);
    // Turned 90 degrees twice on the way: the spine goes along y, the arm back along -x.
    EXPECT_NEAR(arm->position.x, -0.2f, 1e-6f);
    EXPECT_NEAR(arm->position.y, 0.1f, 1e-6f);
    EXPECT_NEAR(arm->position.z, 1.0f, 1e-6f);
    EXPECT_NEAR(rotate(arm->rotation, {1, 0, 0}).x, -1.0f, 1e-6f);
    EXPECT_EQ(rest_model_transform(skeleton, 3)->position, (Vec3{0.3f, 0, 0}));
    EXPECT_FALSE(rest_model_transform(skeleton, 4));
    EXPECT_FALSE(rest_model_transform(skeleton, 7));
    EXPECT_FALSE(rest_model_transform(skeleton, 99));
}

FitRecord& record_of(FakeSkeleton& skeleton, float gap_cm, Character character = Character::jason) {
    static FitRecord record;
    record.begin(0x1000, 1, static_cast<std::int32_t>(skeleton.bone_count()));
    setup_arm_push(skeleton, record, gap_cm, character);
    return record;
}

TEST(ArmPushSetup, EachSidesPointsRideOnTheirBonesAtRest) {
    const HipBody body = hip_body();
    FakeSkeleton skeleton({{body.bones}});
    const FitRecord& record = record_of(skeleton, 2.5f);
    EXPECT_FLOAT_EQ(record.arm_gap, 0.025f);
    ASSERT_EQ(record.hip_points, hip_points_of(Character::jason).data());
    for (std::size_t s = 0; s < 2; ++s) {
        SCOPED_TRACE(s);
        const ArmPushSide& side = record.arm_push[s];
        ASSERT_TRUE(side.valid);
        const std::string arm = s == 0 ? "skel_l_" : "skel_r_";
        EXPECT_EQ(side.bone(ArmBone::upper_arm), body.index(arm + "upperarm"));
        EXPECT_EQ(side.bone(ArmBone::hand), body.index(arm + "hand"));
        EXPECT_EQ(side.bone(ArmBone::clavicle), body.index(arm + "clavicle"));
        // Each weight's bone at rest carries the point to where the table has
        // it, the right side's mirrored; the weights of a share come point by
        // point in their order.
        std::size_t term = 0;
        for (std::size_t p = 0; p < kHipPoints; ++p) {
            const HipPoint& point = record.hip_points[p];
            Vec3 expected = at_mm(point);
            if (s == 1)
                expected.x = -expected.x;
            const std::size_t first = term;
            for (std::size_t k = 0; k < kHipPointWeights; ++k) {
                if (point.weights[k].percent == 0)
                    continue;
                EXPECT_EQ(side.hip_term_bones[term], point.weights[k].hip_bone);
                EXPECT_EQ(side.hip_terms[term].share, point.weights[k].percent * 0.01f);
                const std::int32_t bone = side.hip_bones[point.weights[k].hip_bone];
                const RestModel rest = *rest_model_transform(skeleton, bone);
                const Vec3 carried =
                    rotate(rest.rotation, side.hip_terms[term++].offset) + rest.position;
                EXPECT_NEAR(length(carried - expected), 0, 1e-5f);
            }
            EXPECT_EQ(side.hip_term_counts[p], term - first);
        }
    }
}

TEST(ArmPushSetup, ASideLackingAHipBoneIsNeverPushedAndAGapOffSetsNothing) {
    FakeSkeleton no_right_thigh({{hip_body("bm_r_thigh").bones}});
    const FitRecord& record = record_of(no_right_thigh, 2);
    EXPECT_TRUE(record.arm_push[0].valid);
    EXPECT_FALSE(record.arm_push[1].valid);

    FakeSkeleton no_stomach({{hip_body("bm_stomach").bones}});
    const FitRecord& without = record_of(no_stomach, 2, Character::lucia);
    EXPECT_FALSE(without.arm_push[0].valid);
    EXPECT_FALSE(without.arm_push[1].valid);

    FakeSkeleton whole({{hip_body().bones}});
    const FitRecord& off = record_of(whole, kArmGapOff);
    EXPECT_EQ(off.arm_gap, kArmGapOff);
    EXPECT_EQ(off.hip_points, nullptr);
    EXPECT_FALSE(off.arm_push[0].valid);
}

class ArmPushTest : public ::testing::Test {
  protected:
    FitRecord& record(float gap_cm) { return record_of(skeleton_, gap_cm); }
    void pose_as(const ArmPose& arms, const Quat& turn = {}, const Vec3& shift = {0, 0, 0}) {
        scene_.pose_as(arms, turn, shift);
    }
    float push(FitRecord& record, std::int64_t now_us, std::size_t side = 0) {
        arm_push(record, pose_.view(), state_, now_us);
        return state_.least_angle[side];
    }

    HipScene scene_;
    HipBody& body_ = scene_.body;
    FakeSkeleton& skeleton_ = scene_.skeleton;
    FakePose& pose_ = scene_.pose;
    FitState state_{0, 0, 0, {}, 0, {kArmNotPushed, kArmNotPushed}};
};

TEST_F(ArmPushTest, AHangingArmIsPushedJustClearOfTheHip) {
    FitRecord& narrow = record(1);
    pose_as({});
    const float near = push(narrow, 1'000'000);
    // The first push of a skeleton goes straight to its target.
    EXPECT_GT(near, 0.0f);
    EXPECT_LT(near, 30.0f);
    EXPECT_NEAR(state_.least_angle[1], near, 1e-4f); // the right arm is the mirror image

    // A wider gap asks for more; the whole body turned and moved asks the same.
    state_ = {};
    FitRecord& wide = record(6);
    pose_as({});
    const float wider = push(wide, 1'000'000);
    EXPECT_GT(wider, near + 3);
    state_ = {};
    pose_as({}, about({0, 0, 1}, 35), {1.5f, -2, 0.3f});
    EXPECT_NEAR(push(wide, 1'000'000), wider, 0.01f);

    // However wide the gap, never more than 55 degrees.
    state_ = {};
    FitRecord& huge = record(80);
    pose_as({});
    EXPECT_FLOAT_EQ(push(huge, 1'000'000), 55.0f);
}

TEST_F(ArmPushTest, OnlyAForearmAlongsideTheHipIsPushedAndABentOneLess) {
    FitRecord& gapped = record(4);
    auto least_for = [&](const ArmPose& arms) {
        state_ = {};
        pose_as(arms);
        return push(gapped, 1'000'000);
    };
    const float hanging = least_for({});
    // In front of the body no row is cut at the forearm's depth; pointing
    // forward, every sample lies near the shoulder's axis.
    EXPECT_EQ(least_for({.left_shift = {0, -0.4f, 0}}), kArmNotPushed);
    EXPECT_EQ(least_for({.left_raise = 90}), kArmNotPushed);
    EXPECT_NEAR(state_.least_angle[1], hanging, 1e-4f); // the right arm hangs as before
    // A forearm bent in across the hip must go further out, until the bend
    // itself fades the push.
    const float bent_in = least_for({.left_elbow_in = 40});
    EXPECT_GT(bent_in, hanging + 10);
    EXPECT_GT(least_for({.left_elbow_in = 70}), bent_in);
    EXPECT_LT(least_for({.left_elbow_in = 90}), least_for({.left_elbow_in = 70}) - 10);
}

TEST_F(ArmPushTest, PushedOutFastAndLetBackSlowly) {
    FitRecord& gapped = record(4);
    const ArmPose hanging{};
    const ArmPose in_front{.left_shift = {0, -0.4f, 0}};
    pose_as(hanging);
    const float target = push(gapped, 1'000'000);

    constexpr std::int64_t kFrameUs = 16'000;
    constexpr float kFrame = 0.016f;
    state_ = {};
    pose_as(in_front);
    std::int64_t now = 5'000'000;
    ASSERT_EQ(push(gapped, now), kArmNotPushed);

    // Far behind the target: 50 degrees short of it at once, then at most
    // 140 degrees a second, then closing in with a time constant of 0.08 s.
    pose_as(hanging);
    float least = push(gapped, now += kFrameUs);
    EXPECT_NEAR(least, target - 50, 1e-4f);
    while (target - least > 1) {
        const float before = least;
        least = push(gapped, now += kFrameUs);
        const float eased = (1 - std::exp(-kFrame / 0.08f)) * (target - before);
        EXPECT_NEAR(least - before, std::min(eased, 140 * kFrame), 1e-3f);
    }
    // Poses of the same skeleton within 2 ms are one push.
    pose_as(in_front);
    EXPECT_EQ(push(gapped, now + 1'500), least);

    // Let back to nothing pushing it: at most 60 degrees a second, with a
    // time constant of 0.16 s.
    float steps = 0;
    while (least > kArmNotPushed + 1) {
        const float before = least;
        least = push(gapped, now += kFrameUs);
        const float eased = (1 - std::exp(-kFrame / 0.16f)) * (kArmNotPushed - before);
        EXPECT_NEAR(least - before, std::max(eased, -60 * kFrame), 1e-3f);
        ++steps;
    }
    EXPECT_GT(steps * kFrame, (target - kArmNotPushed - 1) / 60);

    // After a pause, or with the clock gone back, straight to the target.
    pose_as(hanging);
    EXPECT_FLOAT_EQ(push(gapped, now += 300'000), target);
    pose_as(in_front);
    EXPECT_EQ(push(gapped, now -= 10'000), kArmNotPushed);
}

TEST_F(ArmPushTest, AnArmThePoseLacksKeepsItsAngleForAWhile) {
    FitRecord& gapped = record(4);
    pose_as({});
    const float target = push(gapped, 1'000'000);
    pose_.drop(body_.index("skel_l_hand"));
    EXPECT_EQ(push(gapped, 1'100'000), target);
    EXPECT_EQ(push(gapped, 1'400'000), kArmNotPushed);
    // A record without the character's surface pushes nothing either.
    FitRecord& nobody = record_of(skeleton_, 4, Character::none);
    state_ = {};
    pose_as({});
    EXPECT_EQ(push(nobody, 1'000'000), kArmNotPushed);
}

} // namespace
} // namespace ampleform
