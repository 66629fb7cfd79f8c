/*
 * Checks which control values a ped gets at each stage. Stages 0 to 3 give the reference body of
 * that level, or nothing when the game already has the ped at it. From stage 4 on, fat controls
 * move from the game's Max body to the body at Max of the shape, and muscle is added to the ped's
 * own value. The Ped helper gathers the inputs and at() runs the calculation for one stage. An
 * absent control means that the game's value stands, so many cases check for absence and not for a
 * number.
 */
#include "shapes/body_value_rules.h"
#include "shapes/stage_body_values.h"
#include "stages/stage_names.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace ampleform {
namespace {

// Both ids belong to body.belly_fat: a positive slider raises the first, a negative one the
// second. At -50 the second reaches 0.5 while the first stays at its base.
constexpr ControlId kBellyFat = 0xEFC858C0;
constexpr ControlId kBellyFatLess = 0x74A5940E;
constexpr ControlId kBellyRound = 0xA1AEDE2A;
constexpr ControlId kChestMuscle = 0xF8CA1901;
constexpr ControlId kButtFat = 0xB65F7951;
constexpr ControlId kNotASlider = 0x11111111;

// The fraction is (stage - 3) / 10 held between 0 and 1: stage 8 gives 5 / 10 = 0.5, and stage 20
// stays at 1.
TEST(StageFraction, GrowsByTenthsFromStageFourToThirteen) {
    const std::pair<int, float> cases[] = {{-1, 0},   {0, 0},     {3, 0},  {4, 0.1f},
                                           {8, 0.5f}, {12, 0.9f}, {13, 1}, {20, 1}};
    for (const auto& [stage, fraction] : cases)
        EXPECT_FLOAT_EQ(stage_fraction(stage), fraction) << stage;
}

TEST(ClampBodyValue, KeepsValuesWithinMinusAHalfAndThree) {
    const std::pair<float, float> cases[] = {{-0.6f, -0.5f}, {-0.5f, -0.5f}, {0.25f, 0.25f},
                                             {3.5f, 3},      {3, 3},         {-1e30f, -0.5f}};
    for (const auto& [value, clamped] : cases)
        EXPECT_EQ(clamp_body_value(value), clamped) << value;
    // NaN fails every ordered comparison, so a plain clamp could let it through. It has to come
    // out as the low end, a number a control can hold.
    EXPECT_EQ(clamp_body_value(std::numeric_limits<float>::quiet_NaN()), -0.5f);
    EXPECT_EQ(clamp_body_value(std::numeric_limits<float>::infinity()), 3);
}

// A ped of one character with the game's own values and the body at Max of a shape.
struct Ped {
    Character character;
    BodyShape shape;
    ControlValues own;
    // The game's own fat level for the ped. High is the default here, so stage 2 leaves the body
    // alone unless a test sets another level.
    int vanilla = kHigh;

    // Derives the body at Max afresh from the shape on each call, so a test may change a field of
    // the ped between two calls.
    ControlValues at(int stage, float hold_in = 0) const {
        return stage_body_values(stage, own, hold_in, vanilla, reference_bodies_of(character),
                                 derive_max_body(character, shape));
    }
};

// Returns NaN for an absent control, because 0 is a real value that some cases expect.
float value_of(const ControlValues& values, ControlId id) {
    const auto found = values.find(id);
    return found != values.end() ? found->second : std::numeric_limits<float>::quiet_NaN();
}

struct StageCase {
    const char* what;
    Ped ped;
    int stage;
    ControlId control;
    float expected; // NaN: the control gets no value
};

// GoogleTest finds this overload by the argument's type and names a failing case by its words
// instead of dumping its bytes.
void PrintTo(const StageCase& c, std::ostream* out) {
    *out << c.what;
}

class StageBodyValue : public ::testing::TestWithParam<StageCase> {};

TEST_P(StageBodyValue, IsTheExpectedValue) {
    const StageCase& c = GetParam();
    const float value = value_of(c.ped.at(c.stage), c.control);
    // NaN equals nothing, itself included, so absence needs isnan on both sides. In the other
    // branch an absent control fails EXPECT_NEAR, as a NaN difference is within no tolerance.
    if (std::isnan(c.expected)) {
        EXPECT_TRUE(std::isnan(value)) << value;
    } else {
        EXPECT_NEAR(value, c.expected, 1e-6f);
    }
}

const float kNone = std::numeric_limits<float>::quiet_NaN();
// The own 0.25 plays no part in the fat results below: Jason's game Max of 0.30 is the start, so
// stage 8 gives 0.30 + 0.5 x (0.88 - 0.30) = 0.59, and stage 4 gives 0.30 + 0.1 x 0.58 = 0.358.
const Ped kJasonBelly80{
    Character::jason, {{"body.belly_fat", 80}}, {{kBellyFat, 0.25f}, {kBellyFatLess, 0.1f}}};
const Ped kLuciaBellyMinus50{
    Character::lucia, {{"body.belly_fat", -50}}, {{kBellyFat, 0.3f}, {kBellyFatLess, 0}}};
// Muscle does start from the own value: 0.2 + 0.4 = 0.6 at stage 13, and 0.2 + 0.5 x 0.4 = 0.4 at
// stage 8.
const Ped kLuciaChest40{Character::lucia, {{"body.chest_muscle", 40}}, {{kChestMuscle, 0.2f}}};

INSTANTIATE_TEST_SUITE_P(
    Stages, StageBodyValue,
    ::testing::Values(
        StageCase{"belly fat 80 reaches 0.88 at Max", kJasonBelly80, 13, kBellyFat, 0.88f},
        StageCase{"its second control goes to its base", kJasonBelly80, 13, kBellyFatLess, 0},
        StageCase{"halfway from the game's Max at stage 8", kJasonBelly80, 8, kBellyFat, 0.59f},
        StageCase{"a tenth of the way at stage 4", kJasonBelly80, 4, kBellyFat, 0.358f},
        StageCase{"the game's Max body first", kJasonBelly80, 4, kBellyFatLess, 0},
        StageCase{"negative belly fat keeps the first at its base", kLuciaBellyMinus50, 13,
                  kBellyFat, 0.4f},
        StageCase{"and raises the second", kLuciaBellyMinus50, 13, kBellyFatLess, 0.5f},
        StageCase{"belly roundness -50 reaches -0.5",
                  {Character::jason, {{"body.belly_round", -50}}, {{kBellyRound, 0}}},
                  13,
                  kBellyRound,
                  -0.5f},
        StageCase{"below the lowest value still -0.5",
                  {Character::jason, {{"body.belly_round", -80}}, {{kBellyRound, 0}}},
                  13,
                  kBellyRound,
                  -0.5f},
        StageCase{"muscle is added to the ped's own", kLuciaChest40, 13, kChestMuscle, 0.6f},
        StageCase{"a share of it at stage 8", kLuciaChest40, 8, kChestMuscle, 0.4f},
        StageCase{"no muscle at stage 3", kLuciaChest40, 3, kChestMuscle, kNone},
        StageCase{"no muscle at stage 0", kLuciaChest40, 0, kChestMuscle, kNone},
        StageCase{"a muscle slider at 0 adds nothing",
                  {Character::lucia, {{"body.belly_fat", 10}}, {{kChestMuscle, 0.2f}}},
                  13,
                  kChestMuscle,
                  kNone},
        StageCase{"muscle stops at 3",
                  {Character::jason, {{"body.chest_muscle", 200}}, {{kChestMuscle, 2}}},
                  13,
                  kChestMuscle,
                  3},
        StageCase{"the game's lower level below its own",
                  {Character::lucia, {{"body.butt_fat", 50}}, {{kButtFat, 0.5f}}, kHigh},
                  1,
                  kButtFat,
                  0.46f},
        StageCase{"the game's level stands",
                  {Character::lucia, {{"body.butt_fat", 50}}, {{kButtFat, 0.5f}}},
                  2,
                  kButtFat,
                  kNone},
        StageCase{"a control without a slider keeps its own",
                  {Character::jason, {{"body.belly_fat", 80}}, {{kNotASlider, 0.7f}}},
                  13,
                  kNotASlider,
                  kNone},
        StageCase{"a fat slider at 0 leads from the game's Max to the base body",
                  {Character::jason, {{"body.belly_fat", 80}}, {{kButtFat, 0.1f}}},
                  8,
                  kButtFat,
                  0.15f},
        StageCase{"which it reaches at Max",
                  {Character::jason, {{"body.belly_fat", 80}}, {{kButtFat, 0.1f}}},
                  13,
                  kButtFat,
                  0},
        StageCase{"a target within 0.0001 of the own value is left out",
                  {Character::jason, {{"body.belly_fat", 80}}, {{kBellyFat, 0.88005f}}},
                  13,
                  kBellyFat,
                  kNone},
        StageCase{"one just outside it is written",
                  {Character::jason, {{"body.belly_fat", 80}}, {{kBellyFat, 0.8803f}}},
                  13,
                  kBellyFat,
                  0.88f}));

TEST(StageBodyValues, UnknownStageLeavesTheBodyToTheGame) {
    EXPECT_TRUE(kJasonBelly80.at(-1).empty());
}

TEST(StageBodyValues, GamesLevelBelowFourLeavesTheBodyToTheGame) {
    Ped ped = kJasonBelly80;
    // At each of these stages the game's level is the same as the stage, so there is nothing to
    // change.
    for (int level = kLow; level <= kMax; ++level) {
        ped.vanilla = level;
        EXPECT_TRUE(ped.at(level).empty()) << level;
    }
}

TEST(StageBodyValues, OtherLevelGivesItsReferenceBodyOnTheControlsThePedHas) {
    Ped ped{Character::lucia,
            {{"body.belly_fat", 80}},
            {{kBellyFat, 0.3f}, {kButtFat, 0.5f}, {kChestMuscle, 0.1f}}};
    ped.vanilla = kHigh;
    // The chest muscle is missing from the result: a level's reference body sets the fat controls
    // here and leaves muscle to the ped.
    EXPECT_EQ(ped.at(1), (ControlValues{{kBellyFat, 0.2f}, {kButtFat, 0.46f}}));
    ped.vanilla = kUnknown; // a preview while the game's level is not known
    // Both values equal the ped's own and are still given. Leaving out targets within 0.0001 of
    // the own value does not apply to a reference body.
    EXPECT_EQ(ped.at(2), (ControlValues{{kBellyFat, 0.3f}, {kButtFat, 0.5f}}));
    EXPECT_EQ(ped.at(kMax), (ControlValues{{kBellyFat, 0.4f}, {kButtFat, 0.6f}}));
}

TEST(StageBodyValues, ReferenceBodyStandsWithoutABodyAtMax) {
    Ped ped{Character::jason, {}, {{kBellyFat, 0.25f}}};
    EXPECT_EQ(ped.at(1), (ControlValues{{kBellyFat, 0.17f}}));
    // An empty shape gives no body at Max, so the stages above the game's levels have no target to
    // lead to.
    for (int stage = 4; stage <= kMaxStage; ++stage)
        EXPECT_TRUE(ped.at(stage).empty()) << stage;
}

TEST(StageBodyValues, EmptyOwnValuesGiveNothing) {
    // Values are given only for controls the ped has; with none, no stage can give any.
    const Ped ped{Character::jason, {{"body.belly_fat", 80}}, {}};
    for (int stage = -1; stage <= kMaxStage; ++stage)
        EXPECT_TRUE(ped.at(stage).empty()) << stage;
}

TEST(StageBodyValues, EveryValueLiesWithinTheControlRange) {
    BodyShape extreme;
    // Each kind is pushed towards the end it could overrun: 900 adds 9 to muscle that already
    // starts at 2.9, and -900 sends the rest far below -0.5.
    for (const SliderRow& row : slider_rows())
        extreme[row.key] = row.kind == SliderKind::muscle ? 900.0f : -900.0f;
    ControlValues own;
    for (const SliderRow& row : slider_rows()) {
        own[row.first] = 2.9f;
        if (row.second != 0)
            own[row.second] = -0.4f;
    }
    for (Character character : kCharacters)
        for (int stage = 0; stage <= kMaxStage; ++stage)
            for (const auto& [control, value] : Ped{character, extreme, own, kLow}.at(stage)) {
                EXPECT_GE(value, -0.5f) << std::hex << control;
                EXPECT_LE(value, 3.0f) << std::hex << control;
            }
}

constexpr ControlId kLoveHandles = kLoveHandlesControl;

TEST(StageBodyValues, GarmentsHoldTheLoveHandlesBack) {
    // Jason's game Max for the control is 0.26; his shape takes it to 1.0.
    const Ped ped{Character::jason, {{"body.love_handles", 100}}, {{kLoveHandles, 0.15f}}};
    // The hold-in takes back a share of what the shape adds above the game's Max: 1.0 - 0.5 x (1.0
    // - 0.26) = 0.63. Shares outside 0 to 1 count as the nearer end, so 2 acts as 1 and -1 as 0.
    const std::pair<float, float> cases[] = {
        {0, 1.0f}, {0.5f, 0.63f}, {1, 0.26f}, {2, 0.26f}, {-1, 1.0f}};
    for (const auto& [hold_in, expected] : cases)
        EXPECT_NEAR(value_of(ped.at(kMaxStage, hold_in), kLoveHandles), expected, 1e-6f) << hold_in;
    // Without hold-in stage 8 would give 0.26 + 0.5 x 0.74 = 0.63; a full hold-in takes it back to
    // the game's Max at this stage too.
    EXPECT_NEAR(value_of(ped.at(8, 1), kLoveHandles), 0.26f, 1e-6f);
}

TEST(StageBodyValues, HoldInDoesNotRaiseLoveHandlesThatShrink) {
    const Ped ped{Character::jason, {{"body.love_handles", -50}}, {{kLoveHandles, 0.15f}}};
    // The target 0 lies below the game's Max of 0.26. Pulling it towards that value would make the
    // body wider under a garment, so it stays.
    EXPECT_NEAR(value_of(ped.at(kMaxStage, 1), kLoveHandles), 0, 1e-6f);
}

TEST(StageBodyValues, HoldInLeavesOtherControlsAlone) {
    const Ped ped{Character::jason,
                  {{"body.love_handles", 100}, {"body.belly_fat", 80}},
                  {{kBellyFat, 0.25f}, {0x9FFEC641, 0}}};
    // The ped has no love handles control of the first kind in its own values, and the belly must
    // come out the same with and without hold-in.
    EXPECT_EQ(ped.at(kMaxStage, 1), ped.at(kMaxStage, 0));
}

} // namespace
} // namespace ampleform
