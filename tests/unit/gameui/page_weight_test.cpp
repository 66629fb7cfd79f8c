/*
 * Two tables of boundary cases pin down which character a weight in pounds stands for, and how
 * keep and add turn that weight into the whole number shown.
 */
#include "base/character.h"
#include "gameui/page_weight.h"

#include <gtest/gtest.h>

namespace ampleform {
namespace {

TEST(PageWeight, TellsWhosePageItIs) {
    // Each limit sits beside its neighbour: 164 is still lucia and 165 already jason.
    const struct {
        std::uint32_t pounds;
        Character character;
    } cases[] = {{99, Character::none},   {100, Character::lucia},      {164, Character::lucia},
                 {165, Character::jason}, {290, Character::jason},      {291, Character::none},
                 {0, Character::none},    {0xFFFFFFFF, Character::none}};
    for (const auto& c : cases)
        EXPECT_EQ(page_character(c.pounds), c.character) << c.pounds;
}

TEST(PageWeight, TheStagesWeightIsRoundedHalfAwayFromZero) {
    // Pounds times keep plus add, then rounded: 149 * 0.5 is 74.5 and must give 75, where rounding
    // halves to even would give 74.
    const struct {
        std::uint32_t pounds;
        WeightFactor factor;
        std::int32_t shown;
    } cases[] = {
        {150, {1, 0}, 150},      {150, {0.5f, 150}, 225}, {151, {0.5f, 0}, 76},
        {149, {0.5f, 0}, 75},    {150, {0, 300}, 300},    {150, {0.5f, 0.25f}, 75},
        {150, {0.5f, 0.5f}, 76}, {201, {0.9f, 30}, 211},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stage_weight(c.pounds, c.factor), c.shown)
            << c.pounds << " x " << c.factor.keep << " + " << c.factor.add;
}

} // namespace
} // namespace ampleform
