#include "shapes/stage_weights.h"
#include "stages/stage_names.h"
#include "support/fresh_bodies.h"

#include <gtest/gtest.h>

namespace ampleform {
namespace {

struct WeightCase {
    int slot, stage;
    float keep, add;
};

TEST(StageWeightFactors, GrowTowardsTheWeightAtMax) {
    const testing::FreshBodies bodies;
    testing::FreshBodies::set_shape(kJason, {{"stats.weight", 300}});
    testing::FreshBodies::set_shape(kLucia, {{"stats.weight", 0}, {"body.belly_fat", 50}});
    Switches switches;
    update_stage_weight_factors(switches);
    EXPECT_EQ(switches.change_counter.load(), 1);

    const WeightCase cases[] = {{kJason, 8, 0.5f, 150}, {kJason, 3, 1, 0},    {kJason, 0, 1, 0},
                                {kJason, 4, 0.9f, 30},  {kJason, 13, 0, 300}, {kLucia, 0, 1, 0},
                                {kLucia, 8, 1, 0},      {kLucia, 13, 1, 0},   {kJason, 14, 1, 0},
                                {kJason, -1, 1, 0},     {2, 8, 1, 0},         {-1, 8, 1, 0}};
    for (const WeightCase& c : cases) {
        const WeightFactor factor = stage_weight_factor(c.slot, c.stage);
        EXPECT_FLOAT_EQ(factor.keep, c.keep) << c.slot << " at " << c.stage;
        EXPECT_FLOAT_EQ(factor.add, c.add) << c.slot << " at " << c.stage;
    }
}

TEST(StageWeightFactors, FollowTheBodyWhenItChanges) {
    const testing::FreshBodies bodies;
    Switches switches;
    testing::FreshBodies::set_shape(kLucia, {{"stats.weight", 280}});
    update_stage_weight_factors(switches);
    EXPECT_FLOAT_EQ(stage_weight_factor(kLucia, 13).add, 280);

    testing::FreshBodies::set_shape(kLucia, {});
    update_stage_weight_factors(switches);
    EXPECT_FLOAT_EQ(stage_weight_factor(kLucia, 13).keep, 1);
    EXPECT_FLOAT_EQ(stage_weight_factor(kLucia, 13).add, 0);
    EXPECT_EQ(switches.change_counter.load(), 2);
}

} // namespace
} // namespace ampleform
