// The move step on one bone's local transform, as the pose hook runs it on
// every pose: how far a bone goes, its limits, what counts as which move, and
// that the moves never add up when the game leaves a bone as it was.
#include "clothes/move_step.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace ampleform {
namespace {

constexpr Vec3 kRest{0.1f, 0.2f, 0.3f};
constexpr Vec3 kUnitScale{1, 1, 1};

GameTransform posed_at(const Vec3& translation, const Vec3& scale = kUnitScale) {
    GameTransform transform{};
    transform.rotation[3] = 1;
    transform.translation[0] = translation.x;
    transform.translation[1] = translation.y;
    transform.translation[2] = translation.z;
    transform.scale[0] = scale.x;
    transform.scale[1] = scale.y;
    transform.scale[2] = scale.z;
    return transform;
}

Vec3 translation_of(const GameTransform& transform) {
    return {transform.translation[0], transform.translation[1], transform.translation[2]};
}

// One bone posed by the game at rest plus the body's move, then stepped.
struct MoveCase {
    const char* what;
    float gain;
    bool skin;
    Vec3 body_move; // where the game put the bone, from rest
    float moved;    // how far the step moved it further (gain above 0) or back
    float off_body; // what the pose reports as moved off the body
    float skin_in;  // and as skin gone in
};

TEST(MoveStep, TakesItsShareOfTheBodysMoveWithinItsLimits) {
    const MoveCase cases[] = {
        {"a garment at size 10: 10 % further", 0.1f, false, {0, 0.3f, 0.4f}, 0.05f, 0.05f, 0},
        {"size 10 on a small move", 0.1f, false, {0.03f, 0, 0.04f}, 0.005f, 0.005f, 0},
        {"a body move of 8 cm at gain 1: 5 cm further only",
         1.0f,
         false,
         {0, 0, 0.08f},
         0.05f,
         0.05f,
         0},
        {"under 30 on a 0.8 bone: 24 % back", -0.24f, true, {0, 0.06f, 0.08f}, 0.024f, 0, 0.024f},
        {"24 % back of 50 cm: 10 cm at most", -0.24f, true, {0, 0.3f, 0.4f}, 0.1f, 0, 0.1f},
        {"a garment smaller at the hips: neither off the body nor skin",
         -0.15f,
         false,
         {0, 0, 0.1f},
         0.015f,
         0,
         0},
        {"at rest: nothing to move", 0.1f, false, {0, 0, 0}, 0, 0, 0},
    };
    for (const MoveCase& move : cases) {
        SCOPED_TRACE(move.what);
        FitEntry entry = make_move_entry(0, move.gain, 0.1f, move.skin, kRest, kUnitScale);
        const Vec3 posed{kRest.x + move.body_move.x, kRest.y + move.body_move.y,
                         kRest.z + move.body_move.z};
        GameTransform local = posed_at(posed);
        PoseMoves moves;
        ASSERT_TRUE(move_step(entry, local, moves));
        const Vec3 now = translation_of(local);
        const Vec3 step{now.x - posed.x, now.y - posed.y, now.z - posed.z};
        EXPECT_NEAR(length(step), move.moved, 1e-6);
        const float along = length(move.body_move);
        if (along > 0) { // in line with the body's move: out for a gain above 0, back below
            const float direction = move.gain > 0 ? 1.0f : -1.0f;
            EXPECT_NEAR(step.x * move.body_move.x + step.y * move.body_move.y +
                            step.z * move.body_move.z,
                        direction * move.moved * along, 1e-6);
        }
        EXPECT_NEAR(moves.off_body, move.off_body, 1e-6);
        EXPECT_NEAR(moves.skin_in, move.skin_in, 1e-6);
        EXPECT_EQ(entry.written_translation, now);
        EXPECT_EQ(entry.source_translation, posed);
    }
}

TEST(MoveStep, APoseCountsItsLargestMoveOfEachKind) {
    FitEntry small = make_move_entry(0, 0.1f, 0.1f, false, kRest, kUnitScale);
    FitEntry large = make_move_entry(1, 0.1f, 0.1f, false, kRest, kUnitScale);
    FitEntry skin = make_move_entry(2, -0.5f, 0.1f, true, kRest, kUnitScale);
    GameTransform a = posed_at({kRest.x, kRest.y, kRest.z + 0.2f});
    GameTransform b = posed_at({kRest.x, kRest.y, kRest.z + 0.1f});
    GameTransform c = posed_at({kRest.x, kRest.y, kRest.z + 0.04f});
    PoseMoves moves;
    move_step(large, a, moves);
    move_step(small, b, moves);
    move_step(skin, c, moves);
    EXPECT_FLOAT_EQ(moves.off_body, 0.02f);
    EXPECT_FLOAT_EQ(moves.skin_in, 0.02f);
}

TEST(MoveStep, ScalesGoTheSameWayEachComponentWithinTheEntrysLimit) {
    FitEntry entry = make_move_entry(0, 0.5f, 0.1f, false, kRest, kUnitScale);
    GameTransform local = posed_at(kRest, {1.1f, 1.4f, 0.9f});
    PoseMoves moves;
    move_step(entry, local, moves);
    EXPECT_FLOAT_EQ(local.scale[0], 1.15f);
    EXPECT_FLOAT_EQ(local.scale[1], 1.5f) << "0.2 more, cut at the limit of 0.1";
    EXPECT_FLOAT_EQ(local.scale[2], 0.85f);
    EXPECT_TRUE(entry.scale_written);
}

TEST(MoveStep, WhatIsNotFiniteIsLeftAsTheGameHasIt) {
    constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    {
        FitEntry entry = make_move_entry(0, 0.1f, 0.1f, false, kRest, kUnitScale);
        GameTransform local = posed_at({kRest.x, kInfinity, kRest.z});
        PoseMoves moves;
        EXPECT_FALSE(move_step(entry, local, moves));
        EXPECT_EQ(local.translation[1], kInfinity);
        EXPECT_FALSE(entry.translation_written);
        EXPECT_EQ(moves.off_body, 0);
    }
    {
        FitEntry entry = make_move_entry(0, 0.1f, 0.1f, false, kRest, kUnitScale);
        GameTransform local = posed_at({kRest.x, kRest.y, kRest.z + 0.1f}, {1, kNan, 1});
        PoseMoves moves;
        EXPECT_TRUE(move_step(entry, local, moves));
        EXPECT_FLOAT_EQ(local.translation[2], kRest.z + 0.11f) << "the translation still moves";
        EXPECT_TRUE(std::isnan(local.scale[1]));
        EXPECT_EQ(local.scale[0], 1.0f) << "no part of a scale that is not finite is written";
        EXPECT_FALSE(entry.scale_written);
    }
}

TEST(MoveStep, ABoneTheGameLeavesAloneIsNotMovedFurtherFrameAfterFrame) {
    FitEntry entry = make_move_entry(0, 0.1f, 0.1f, false, kRest, {1, 1, 1});
    GameTransform local = posed_at({kRest.x, kRest.y + 0.1f, kRest.z}, {1.2f, 1.2f, 1.2f});
    PoseMoves moves;
    move_step(entry, local, moves);
    const GameTransform first = local;
    for (int frame = 0; frame < 1000; ++frame) // the game never touches the bone again
        move_step(entry, local, moves);
    EXPECT_EQ(translation_of(local), translation_of(first));
    EXPECT_FLOAT_EQ(local.translation[1], kRest.y + 0.11f);
    EXPECT_FLOAT_EQ(local.scale[0], 1.22f);
    EXPECT_EQ(local.scale[0], first.scale[0]);

    // The game poses it again, somewhere else: the step works from there.
    local = posed_at({kRest.x, kRest.y + 0.2f, kRest.z}, {1.2f, 1.2f, 1.2f});
    move_step(entry, local, moves);
    EXPECT_FLOAT_EQ(local.translation[1], kRest.y + 0.22f);
    // And the game happens to write what the step wrote last: it stands.
    local = posed_at({kRest.x, kRest.y + 0.22f, kRest.z}, {1.22f, 1.22f, 1.22f});
    move_step(entry, local, moves);
    EXPECT_FLOAT_EQ(local.translation[1], kRest.y + 0.22f);
}

} // namespace
} // namespace ampleform
