/*
 * Derives a body record from a shape, which maps slider keys to amounts, and checks the result.
 * Body sliders are percentages: they are added as fractions to the character's base body to give
 * values_at_max, and muscle_additions keeps the added part for each control. Fit, physics, stats
 * and face amounts go into plain fields of the record. Several expected numbers include a value
 * from base_body, so a change there moves them too.
 */
#include "shapes/base_body.h"
#include "shapes/max_body.h"
#include "stages/stage_names.h"

#include <gtest/gtest.h>

namespace ampleform {
namespace {

// The belly_fat slider drives the first two controls, one for each sign, while chest_muscle moves
// its single control both up and down.
constexpr ControlId kBellyFat = 0xEFC858C0;
constexpr ControlId kBellyFatLess = 0x74A5940E;
constexpr ControlId kBellyRound = 0xA1AEDE2A;
constexpr ControlId kChestMuscle = 0xF8CA1901;

// An empty shape counts as no body at all: loaded stays false and not even the base values are
// filled in. Softness and settling still rest at 50, not 0.
TEST(DeriveMaxBody, EmptyShapeGivesTheResetRecord) {
    const MaxBody body = derive_max_body(Character::jason, {});
    EXPECT_FALSE(body.loaded);
    EXPECT_TRUE(body.values_at_max.empty());
    EXPECT_TRUE(body.muscle_additions.empty());
    EXPECT_EQ(body.arm_gap_no_muscle, -1000);
    EXPECT_EQ(body.arm_gap_with_muscle, -1000);
    EXPECT_EQ(body.belly_softness, 50);
    EXPECT_EQ(body.belly_settling, 50);
    EXPECT_EQ(body.weight, 0);
}

TEST(DeriveMaxBody, StartsFromTheWholeBaseBody) {
    const MaxBody body = derive_max_body(Character::lucia, {{"stats.weight", 280}});
    EXPECT_TRUE(body.loaded);
    EXPECT_EQ(body.values_at_max, base_body(Character::lucia));
    // A control that no slider touches still has an entry, with 0. The size check after the loop
    // keeps it from passing on an empty map.
    for (const auto& [control, addition] : body.muscle_additions)
        EXPECT_EQ(addition, 0) << std::hex << control;
    EXPECT_EQ(body.muscle_additions.size(), 51u);
    EXPECT_EQ(body.weight, 280);
}

struct ControlCase {
    Character character;
    BodyShape shape;
    ControlId control;
    float at_max;
    // The limited value less the base value, not the raw slider amount: 500 on Lucia's base of 0.4
    // stops at 3, which leaves 2.6 and not 5.
    float addition;
};

TEST(DeriveMaxBody, PositiveRaisesTheFirstControlNegativeTheSecond) {
    // Jason's belly_fat of 80 adds 0.8 to a base of 0.08 and gives 0.88. Lucia's -50 leaves the
    // first control at its base of 0.4 and raises the second to 0.5.
    const ControlCase cases[] = {
        {Character::jason, {{"body.belly_fat", 80}}, kBellyFat, 0.88f, 0.8f},
        {Character::jason, {{"body.belly_fat", 80}}, kBellyFatLess, 0, 0},
        {Character::lucia, {{"body.belly_fat", -50}}, kBellyFat, 0.4f, 0},
        {Character::lucia, {{"body.belly_fat", -50}}, kBellyFatLess, 0.5f, 0.5f},
        {Character::jason, {{"body.belly_round", -50}}, kBellyRound, -0.5f, -0.5f},
        // Below its lowest value a single control still stops at -0.5.
        {Character::jason, {{"body.belly_round", -90}}, kBellyRound, -0.5f, -0.5f},
        {Character::jason, {{"body.chest_muscle", -58}}, kChestMuscle, -0.5f, -0.58f},
        {Character::lucia, {{"body.chest_muscle", 40}}, kChestMuscle, 0.4f, 0.4f},
        // Shapes made in code may go past 200; the control stops at 3.
        {Character::lucia, {{"body.belly_fat", 500}}, kBellyFat, 3, 2.6f},
        // A slider the character is not offered still drives its control.
        {Character::jason, {{"body.hip_width", 30}}, 0x6C83D62B, 0.3f, 0.3f},
    };
    for (const ControlCase& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << character_name(c.character) << " " << c.shape.begin()->first << "="
                     << c.shape.begin()->second << std::hex << " control " << c.control);
        const MaxBody body = derive_max_body(c.character, c.shape);
        // at() throws on a missing key, so an absent control has to end the test here, with the
        // trace above in the message.
        ASSERT_TRUE(body.values_at_max.contains(c.control));
        EXPECT_FLOAT_EQ(body.values_at_max.at(c.control), c.at_max);
        EXPECT_FLOAT_EQ(body.muscle_additions.at(c.control), c.addition);
    }
}

struct GapCase {
    BodyShape shape;
    float with_muscle;
    float no_muscle;
};

// The marker is -1000. A key that is absent or holds -11 gives it, while -10 and 0 are real gaps.
// Without a no-muscle key the other gap serves for both, so 4 gives 4 and 4. This does not work
// the other way round, and a no-muscle -11 holds even beside a 5.
TEST(DeriveMaxBody, ArmGapMarkerMeansNeverPushed) {
    const GapCase cases[] = {
        {{{"stats.weight", 1}}, -1000, -1000},
        {{{"fit.arm_gap", -11}}, -1000, -1000},
        {{{"fit.arm_gap", 4}}, 4, 4},
        {{{"fit.arm_gap", -11}, {"fit.arm_gap_no_muscle", 3}}, -1000, 3},
        {{{"fit.arm_gap", 5}, {"fit.arm_gap_no_muscle", -11}}, 5, -1000},
        {{{"fit.arm_gap_no_muscle", -10}}, -1000, -10},
        {{{"fit.arm_gap", 0}}, 0, 0},
    };
    for (const GapCase& c : cases) {
        const MaxBody body = derive_max_body(Character::jason, c.shape);
        EXPECT_EQ(body.arm_gap_with_muscle, c.with_muscle) << c.shape.begin()->first;
        EXPECT_EQ(body.arm_gap_no_muscle, c.no_muscle) << c.shape.begin()->first;
    }
}

// These amounts are taken over unscaled, so 80 stays 80 and does not become 0.8. The belly_rest of
// 0 must arrive as 0 and not be mistaken for a missing value, which would bring back the 50 of the
// reset record.
TEST(DeriveMaxBody, TakesPoseFaceAndPhysicsAmounts) {
    const MaxBody body = derive_max_body(Character::lucia, {{"fit.shoulder_w", 2.5f},
                                                            {"fit.arms_out", 8.5f},
                                                            {"physics.belly", 80},
                                                            {"physics.belly_soft", 65},
                                                            {"physics.belly_rest", 0},
                                                            {"stats.weight", 280},
                                                            {"face.cheeks", 70},
                                                            {"face.jaw", -20},
                                                            {"face.chin", 75}});
    EXPECT_EQ(body.shoulder_width, 2.5f);
    EXPECT_EQ(body.arms_out, 8.5f);
    EXPECT_EQ(body.belly_swing, 80);
    EXPECT_EQ(body.belly_softness, 65);
    EXPECT_EQ(body.belly_settling, 0);
    EXPECT_EQ(body.weight, 280);
    EXPECT_EQ(body.cheeks, 70);
    EXPECT_EQ(body.jaw, -20);
    EXPECT_EQ(body.chin, 75);
}

} // namespace
} // namespace ampleform
