// The hip surface an arm's push meets, against a plain reference worked out
// point by point: each weight's bone turning and scaling its offset, the
// rows' bounds by brute force, and every segment of a row tried for the
// crossing, on many random poses.
#include "clothes/arm_push_setup.h"
#include "clothes/arm_push_surface.h"
#include "hip_scene.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <numeric>
#include <random>

namespace ampleform {
namespace {

using testing::HipScene;

constexpr int kPoses = 300;

// The hip bones and the clavicle somewhere, each bone turned any way and
// scaled on each axis by up to half again, so that the rows fold over and
// cross a depth more than once.
struct RandomPose {
    std::array<GameTransform, kHipBones> bones{};
    std::array<const GameTransform*, kHipBones> posed{};
    ClavicleFrame frame;

    explicit RandomPose(std::mt19937& random) {
        std::normal_distribution<float> normal(0, 1);
        std::uniform_real_distribution<float> uniform(-1, 1);
        const auto turn = [&] {
            Quat q{normal(random), normal(random), normal(random), normal(random)};
            const float norm = std::sqrt(norm_squared(q));
            return Quat{q.x / norm, q.y / norm, q.z / norm, q.w / norm};
        };
        for (std::size_t j = 0; j < kHipBones; ++j) {
            GameTransform& bone = bones[j];
            set_rotation(bone, turn());
            set_translation(bone, Vec3{uniform(random), uniform(random), uniform(random)} * 0.3f);
            set_scale(bone,
                      {1 + uniform(random) / 2, 1 + uniform(random) / 2, 1 + uniform(random) / 2});
            posed[j] = &bone;
        }
        frame = {turn(), Vec3{uniform(random), uniform(random), uniform(random)} * 0.5f};
    }
};

struct Side {
    HipScene scene;
    std::unique_ptr<FitRecord> record = std::make_unique<FitRecord>();
    explicit Side(Character character) {
        record->begin(0x1000, 1, static_cast<std::int32_t>(scene.skeleton.bone_count()));
        setup_arm_push(scene.skeleton, *record, 4, character);
    }
    const ArmPushSide& left() const { return record->arm_push[0]; }
};

// Each weight's bone carries the point's offset: scaled, turned, moved, then
// seen from the clavicle.
Vec3 reference_point(const FitRecord& record, const RandomPose& pose, std::size_t p) {
    const HipPoint& point = record.hip_points[p];
    const ArmPushSide& side = record.arm_push[0];
    const HipTerm* term = &side.hip_terms[std::accumulate(
        side.hip_term_counts.begin(), side.hip_term_counts.begin() + p, std::size_t{0})];
    Vec3 sum{0, 0, 0};
    for (std::size_t k = 0; k < kHipPointWeights; ++k) {
        if (point.weights[k].percent == 0)
            continue;
        const GameTransform& bone = pose.bones[point.weights[k].hip_bone];
        const Vec3 model = rotate(rotation_of(bone), scaled((term++)->offset, scale_of(bone))) +
                           translation_of(bone);
        sum = sum + pose.frame.relative(model) * (point.weights[k].percent * 0.01f);
    }
    return sum;
}

// The distance from the y axis to the segment, its closest point found by
// projection in double.
double distance_to_segment(double ax, double az, double bx, double bz) {
    const double dx = bx - ax, dz = bz - az;
    const double span = dx * dx + dz * dz;
    const double t = span > 0 ? std::clamp(-(ax * dx + az * dz) / span, 0.0, 1.0) : 0.0;
    return std::hypot(ax + t * dx, az + t * dz);
}

TEST(HipSurface, EveryPointIsCarriedByItsBonesAndEveryRowBoundedAsAPlainReferenceHasThem) {
    std::mt19937 random(11);
    for (const Character character : kCharacters) {
        SCOPED_TRACE(character_name(character));
        const Side side(character);
        ASSERT_TRUE(side.left().valid);
        for (int n = 0; n < kPoses; ++n) {
            const RandomPose pose(random);
            HipSurface surface;
            skin_hip_surface(side.left(), pose.posed, pose.frame, surface);
            for (std::size_t r = 0; r < kHipRows; ++r) {
                const HipRow& row = surface.rows[r];
                float shallowest = row.y[0], deepest = row.y[0];
                double farthest = 0, nearest = std::hypot(row.x[0], row.z[0]);
                for (std::size_t i = 0; i < kHipRowPoints; ++i) {
                    const Vec3 expected =
                        reference_point(*side.record, pose, kHipRowPoints * r + i);
                    ASSERT_NEAR(row.x[i], expected.x, 2e-6f) << "row " << r << " point " << i;
                    ASSERT_NEAR(row.y[i], expected.y, 2e-6f) << "row " << r << " point " << i;
                    ASSERT_NEAR(row.z[i], expected.z, 2e-6f) << "row " << r << " point " << i;
                    shallowest = std::min(shallowest, row.y[i]);
                    deepest = std::max(deepest, row.y[i]);
                    farthest = std::max(farthest, std::hypot(double{row.x[i]}, double{row.z[i]}));
                    if (i > 0)
                        nearest = std::min(nearest, distance_to_segment(row.x[i - 1], row.z[i - 1],
                                                                        row.x[i], row.z[i]));
                }
                EXPECT_EQ(row.shallowest, shallowest);
                EXPECT_EQ(row.deepest, deepest);
                EXPECT_NEAR(row.farthest, farthest, 1e-6);
                EXPECT_NEAR(row.nearest, nearest, 1e-6);
                if (r > 0) {
                    const HipRow& before = surface.rows[r - 1];
                    EXPECT_LE(surface.pair_nearest[r], std::min(before.nearest, row.nearest));
                    EXPECT_GE(surface.pair_farthest[r], std::max(before.farthest, row.farthest));
                }
            }
        }
    }
}

// The body's hip bones as it rests, each then turned, moved and scaled a
// little, and in one pose of two one of them lifted up to 40 cm towards the
// shoulder and turned any way, so that rows below may come nearer than rows
// above; seen from the left clavicle.
struct NearRestPose {
    std::array<const GameTransform*, kHipBones> posed{};
    ClavicleFrame frame;

    NearRestPose(HipScene& scene, const ArmPushSide& side, std::mt19937& random) {
        std::uniform_real_distribution<float> uniform(-1, 1);
        scene.pose_as({});
        const PoseView view = scene.pose.view();
        for (std::size_t j = 0; j < kHipBones; ++j) {
            GameTransform& bone = scene.pose.model(side.hip_bones[j]);
            const Quat turn =
                testing::about(Vec3{uniform(random), uniform(random), uniform(random)},
                               15 * uniform(random)) *
                rotation_of(bone);
            const float norm = std::sqrt(norm_squared(turn));
            set_rotation(bone, {turn.x / norm, turn.y / norm, turn.z / norm, turn.w / norm});
            set_translation(bone,
                            translation_of(bone) +
                                Vec3{uniform(random), uniform(random), uniform(random)} * 0.04f);
            set_scale(bone, {1 + uniform(random) * 0.3f, 1 + uniform(random) * 0.3f,
                             1 + uniform(random) * 0.3f});
            posed[j] = view.model(side.hip_bones[j]);
        }
        if (uniform(random) > 0) {
            const std::size_t lifted =
                std::uniform_int_distribution<std::size_t>(0, kHipBones - 1)(random);
            GameTransform& bone = scene.pose.model(side.hip_bones[lifted]);
            set_translation(bone, translation_of(bone) + Vec3{0, 0, 0.2f + 0.2f * uniform(random)});
            set_rotation(bone,
                         testing::about(Vec3{uniform(random), uniform(random), uniform(random)},
                                        90 * uniform(random)) *
                             rotation_of(bone));
        }
        frame = {rotation_of(*view.model(side.bone(ArmBone::clavicle))),
                 translation_of(*view.model(side.bone(ArmBone::upper_arm)))};
    }
};

TEST(HipSurface, RowsAreLeftOutOnlyBelowWhereNoPairOfTheWholeSurfaceHoldsTheFarthestReach) {
    std::mt19937 random(13);
    for (const Character character : kCharacters) {
        SCOPED_TRACE(character_name(character));
        Side side(character);
        int shortened = 0;
        for (int n = 0; n < kPoses; ++n) {
            const NearRestPose pose(side.scene, side.left(), random);
            HipSurface whole;
            ASSERT_EQ(skin_hip_surface(side.left(), pose.posed, pose.frame, whole), kHipRows);
            const float reach = std::uniform_real_distribution<float>(0.3f, 1.0f)(random);
            HipSurface part;
            const std::size_t rows =
                skin_hip_surface(side.left(), pose.posed, pose.frame, part, reach);
            ASSERT_GE(rows, 1u);
            shortened += rows < kHipRows;
            for (std::size_t r = 0; r < rows; ++r) {
                EXPECT_EQ(part.rows[r].x, whole.rows[r].x);
                EXPECT_EQ(part.rows[r].y, whole.rows[r].y);
                EXPECT_EQ(part.rows[r].z, whole.rows[r].z);
                EXPECT_EQ(part.rows[r].nearest, whole.rows[r].nearest);
                EXPECT_EQ(part.rows[r].farthest, whole.rows[r].farthest);
            }
            for (std::size_t r = 1; r < kHipRows; ++r) {
                SCOPED_TRACE(r);
                if (r < rows) {
                    EXPECT_EQ(part.pair_nearest[r], whole.pair_nearest[r]);
                    EXPECT_EQ(part.pair_farthest[r], whole.pair_farthest[r]);
                } else {
                    // No reach at all in the part, none up to the farthest in
                    // the whole.
                    EXPECT_GT(part.pair_nearest[r], 1e30f);
                    EXPECT_GT(whole.pair_nearest[r], reach);
                }
            }
        }
        // A hanging arm reaches to about the fifth row of the nine.
        EXPECT_GT(shortened, kPoses / 4);
    }
}

// Every segment from the front that reaches the depth, the furthest out kept
// and the first of equals; none at all, or none further out than 9 m inward,
// is no crossing.
RowCrossing reference_crossing(const HipRow& row, float depth) {
    RowCrossing best{-10.0f, 0, false};
    for (std::size_t i = 1; i < kHipRowPoints; ++i) {
        const float ya = row.y[i - 1], yb = row.y[i];
        if ((ya - depth) * (yb - depth) > 0)
            continue;
        const float run = yb - ya;
        const float t = std::fabs(run) <= kFlatRun ? 0.0f : (depth - ya) / run;
        const float x = row.x[i - 1] + t * (row.x[i] - row.x[i - 1]);
        if (x > best.x)
            best = {x, row.z[i - 1] + t * (row.z[i] - row.z[i - 1]), true};
    }
    best.found = best.x >= -9.0f;
    return best;
}

void expect_crossings_as_the_reference(const HipSurface& surface, std::mt19937& random) {
    for (const HipRow& row : surface.rows) {
        std::vector<float> depths(row.y.begin(), row.y.end()); // through a point
        std::uniform_real_distribution<float> beside(row.shallowest - 0.05f, row.deepest + 0.05f);
        for (int i = 0; i < 24; ++i)
            depths.push_back(beside(random));
        for (const float depth : depths) {
            const RowCrossing got = row_crossing(row, depth);
            const RowCrossing expected = reference_crossing(row, depth);
            ASSERT_EQ(got.found, expected.found) << "depth " << depth;
            if (expected.found) {
                EXPECT_EQ(got.x, expected.x) << "depth " << depth;
                EXPECT_EQ(got.z, expected.z) << "depth " << depth;
            }
        }
    }
}

TEST(HipSurface, ARowIsCrossedWhereEverySegmentTriedInTurnFindsItFurthestOut) {
    std::mt19937 random(12);
    const Side side(Character::lucia);
    int folded = 0; // rows that some depth crosses more than once
    for (int n = 0; n < kPoses; ++n) {
        const RandomPose pose(random);
        HipSurface surface;
        skin_hip_surface(side.left(), pose.posed, pose.frame, surface);
        expect_crossings_as_the_reference(surface, random);
        for (const HipRow& row : surface.rows)
            for (std::size_t i = 2; i < kHipRowPoints; ++i)
                folded += (row.y[i] - row.y[i - 1]) * (row.y[i - 1] - row.y[i - 2]) < 0;
    }
    EXPECT_GT(folded, kPoses);

    // Every bone shrunk to nothing at one place: each row is a single point
    // (to a rounding of the weights' sum), its segments flat, crossed only at
    // that point's depth.
    RandomPose collapsed(random);
    for (GameTransform& bone : collapsed.bones) {
        set_scale(bone, {0, 0, 0});
        set_translation(bone, {0.2f, 0.1f, -0.4f});
    }
    HipSurface surface;
    skin_hip_surface(side.left(), collapsed.posed, collapsed.frame, surface);
    const HipRow& row = surface.rows[0];
    EXPECT_FLOAT_EQ(row.shallowest, row.deepest);
    EXPECT_FLOAT_EQ(row.nearest, row.farthest);
    const RowCrossing at = row_crossing(row, row.y[0]);
    ASSERT_TRUE(at.found);
    EXPECT_FLOAT_EQ(at.x, row.x[0]);
    EXPECT_FALSE(row_crossing(row, row.y[0] + 1e-4f).found);
    expect_crossings_as_the_reference(surface, random);
}

// The arms and hips as they rest, the left side's bones looked up.
struct RestPose {
    std::array<const GameTransform*, kHipBones> posed{};
    ClavicleFrame frame;
    RestPose(HipScene& scene, const ArmPushSide& side) {
        scene.pose_as({});
        const PoseView view = scene.pose.view();
        for (std::size_t j = 0; j < kHipBones; ++j)
            posed[j] = view.model(side.hip_bones[j]);
        frame = {rotation_of(*view.model(side.bone(ArmBone::clavicle))),
                 translation_of(*view.model(side.bone(ArmBone::upper_arm)))};
    }
};

TEST(HipSurface, AtRestTheRowsBelowAreLeftOutRightAfterTheFirstRowClearOfTheReach) {
    // The hip bones rest turned each its own way; the boxes lie along the
    // body's axes, so they stay about as tight as the rows.
    constexpr float kClear = 0.02f;
    for (const Character character : kCharacters) {
        SCOPED_TRACE(character_name(character));
        Side side(character);
        const RestPose pose(side.scene, side.left());
        HipSurface whole;
        skin_hip_surface(side.left(), pose.posed, pose.frame, whole);
        for (std::size_t r = 1; r + 1 < kHipRows; ++r) {
            SCOPED_TRACE(r);
            float nearest = std::numeric_limits<float>::infinity();
            for (std::size_t below = r; below < kHipRows; ++below)
                nearest = std::min(nearest, whole.rows[below].nearest);
            HipSurface part;
            EXPECT_LE(skin_hip_surface(side.left(), pose.posed, pose.frame, part, nearest - kClear),
                      r + 1);
        }
    }
}

TEST(HipSurface, AHipBoneRestingWithoutATurnLeavesNoBoxesAndTheWholeSurfaceSkinned) {
    testing::HipBody body = testing::hip_body();
    for (testing::FakeBone& bone : body.bones)
        if (bone.name == hip_bone_name(0, BodySide::left))
            bone.rotation = {0, 0, 0, 0};
    testing::FakeSkeleton skeleton({{body.bones}});
    auto record = std::make_unique<FitRecord>();
    record->begin(0x1000, 1, static_cast<std::int32_t>(skeleton.bone_count()));
    setup_arm_push(skeleton, *record, 4, Character::jason);
    const ArmPushSide& side = record->arm_push[0];
    ASSERT_TRUE(side.valid);
    EXPECT_EQ(side.hip_box_starts[kHipRows], 0);
    std::mt19937 random(5);
    const RandomPose pose(random);
    HipSurface surface;
    EXPECT_EQ(skin_hip_surface(side, pose.posed, pose.frame, surface, 0.01f), kHipRows);
}

} // namespace
} // namespace ampleform
