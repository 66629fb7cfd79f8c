/*
 * Checks the two factors that bring a character's weight towards stats.weight as the stages rise.
 * The factors are worked out by update_stage_weight_factors from the current bodies and read back
 * per character and stage, so a changed shape shows only after another update.
 */
#include "shapes/stage_weights.h"
#include "stages/stage_names.h"
#include "support/fresh_bodies.h"

#include <gtest/gtest.h>

namespace ampleform {
namespace {

struct WeightCase {
    Character character;
    int stage;
    float keep, add;
};

TEST(StageWeightFactors, GrowTowardsTheWeightAtMax) {
    const testing::FreshBodies bodies;
    testing::FreshBodies::set_shape(Character::jason, {{"stats.weight", 300}});
    testing::FreshBodies::set_shape(Character::lucia,
                                    {{"stats.weight", 0}, {"body.belly_fat", 50}});
    Switches switches;
    update_stage_weight_factors(switches);
    // One update counts as one change, although both characters got a new shape.
    EXPECT_EQ(switches.change_counter.load(), 1);

    // For 300 at stage 8, half is kept and 0.5 x 300 = 150 added; at stage 4 it is 0.9 and 30. A
    // weight of 0, a stage outside 0 to 13 or an unknown character gives 1 and 0, which changes
    // nothing.
    const WeightCase cases[] = {
        {Character::jason, 8, 0.5f, 150},     {Character::jason, 3, 1, 0},
        {Character::jason, 0, 1, 0},          {Character::jason, 4, 0.9f, 30},
        {Character::jason, 13, 0, 300},       {Character::lucia, 0, 1, 0},
        {Character::lucia, 8, 1, 0},          {Character::lucia, 13, 1, 0},
        {Character::jason, 14, 1, 0},         {Character::jason, -1, 1, 0},
        {static_cast<Character>(2), 8, 1, 0}, {Character::none, 8, 1, 0}};
    for (const WeightCase& c : cases) {
        const WeightFactor factor = stage_weight_factor(c.character, c.stage);
        EXPECT_FLOAT_EQ(factor.keep, c.keep) << row_of(c.character) << " at " << c.stage;
        EXPECT_FLOAT_EQ(factor.add, c.add) << row_of(c.character) << " at " << c.stage;
    }
}

TEST(StageWeightFactors, FollowTheBodyWhenItChanges) {
    const testing::FreshBodies bodies;
    Switches switches;
    testing::FreshBodies::set_shape(Character::lucia, {{"stats.weight", 280}});
    update_stage_weight_factors(switches);
    EXPECT_FLOAT_EQ(stage_weight_factor(Character::lucia, 13).add, 280);

    testing::FreshBodies::set_shape(Character::lucia, {});
    // Without this second update the factors for 280 would still be in force.
    update_stage_weight_factors(switches);
    EXPECT_FLOAT_EQ(stage_weight_factor(Character::lucia, 13).keep, 1);
    EXPECT_FLOAT_EQ(stage_weight_factor(Character::lucia, 13).add, 0);
    EXPECT_EQ(switches.change_counter.load(), 2);
}

} // namespace
} // namespace ampleform
