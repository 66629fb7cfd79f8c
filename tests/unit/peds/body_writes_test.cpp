/*
 * Checks the bookkeeping that keeps the game's body values apart from the plug-in's.
 * check_game_writes looks at the current values, learns in own what the game set and tells whether
 * that changed; apply_body_values writes the wanted values through a setter and notes them in
 * written, so that the next look can tell them apart. Controls the game keeps overwriting move to
 * left_to_game, and give_body_back undoes the writes from own. The last two tests cover figures
 * derived from a body: fat index, fat controls and level.
 */
#include "peds/body_writes.h"
#include "stages/reference_bodies.h"
#include "support/recording_host.h"

#include <gtest/gtest.h>
#include <vector>

namespace ampleform {
namespace {

constexpr ControlId kBellyFat = 0xEFC858C0; // fat row, second control 0x74A5940E
constexpr ControlId kBellyFatDown = 0x74A5940E;
constexpr ControlId kChestMuscle = 0xF8CA1901; // muscle row
constexpr ControlId kBreastSize = 0x377B0101;  // shape row

struct SetterCall {
    std::uintptr_t block;
    ControlId id;
    float value;
};

// Notes each call, also when works is false, which makes the setter report failure. The lambda
// keeps a pointer to this object, so the object has to outlive the setter it returns.
struct RecordingSetter {
    std::vector<SetterCall> calls;
    bool works = true;
    ControlSetter setter() {
        return [this](std::uintptr_t block, ControlId id, float value) {
            calls.push_back({block, id, value});
            return works;
        };
    }
};

TEST(CheckGameWrites, LearnsOwnValuesAndTellsWhenTheGameChangedThem) {
    PedRecord record;
    // The first sight of a control counts as a change, as own has no value for it yet.
    EXPECT_TRUE(check_game_writes(record, {{kBellyFat, 0.3f}}, 0));
    EXPECT_FLOAT_EQ(record.own.at(kBellyFat), 0.3f);
    EXPECT_FALSE(check_game_writes(record, {{kBellyFat, 0.300001f}}, 0)) << "within 1e-5";
    EXPECT_TRUE(check_game_writes(record, {{kBellyFat, 0.4f}}, 0));

    record.written[kBellyFat] = 0.8f;
    // Off by 0.00005, this is taken for the plug-in's 0.8, so own keeps 0.4. The tolerance for
    // written values is wider than the one for own.
    EXPECT_FALSE(check_game_writes(record, {{kBellyFat, 0.80005f}}, 0)) << "ours, within 1e-4";
    EXPECT_FLOAT_EQ(record.own.at(kBellyFat), 0.4f);
    EXPECT_TRUE(check_game_writes(record, {{kBellyFat, 0.5f}}, 0)) << "the game overwrote ours";
    EXPECT_FLOAT_EQ(record.own.at(kBellyFat), 0.5f);
}

TEST(CheckGameWrites, AControlTheGameKeepsSettingIsLeftToItAfter45Overwrites) {
    testing::RecordingHost host;
    PedRecord record;
    record.written[kBellyFat] = 0.8f;
    double clock = 1.0;
    // 45 overwrites between 1.01 and 1.45 are still tolerated; the next one, at 1.46, hands the
    // control to the game.
    for (int i = 0; i < 45; ++i)
        check_game_writes(record, {{kBellyFat, 0.3f}}, clock += 0.01);
    EXPECT_FALSE(record.left_to_game.contains(kBellyFat));
    check_game_writes(record, {{kBellyFat, 0.3f}}, clock += 0.01);
    EXPECT_TRUE(record.left_to_game.contains(kBellyFat));
    check_game_writes(record, {{kBellyFat, 0.3f}}, clock += 0.01);
    EXPECT_EQ(host.log, std::vector<std::string>{"control EFC858C0 keeps being set by the game: "
                                                 "left to it"});
}

TEST(CheckGameWrites, AnOverwriteAfterTheThreeSecondWindowStartsANewCount) {
    PedRecord record;
    record.written[kBellyFat] = 0.8f;
    for (int i = 0; i < 45; ++i)
        check_game_writes(record, {{kBellyFat, 0.3f}}, 1.0);
    check_game_writes(record, {{kBellyFat, 0.3f}}, 3.5);
    EXPECT_EQ(record.strikes.at(kBellyFat).count, 1);
    EXPECT_DOUBLE_EQ(record.strikes.at(kBellyFat).window_start, 3.5);
    EXPECT_FALSE(record.left_to_game.contains(kBellyFat));
}

// Between a new write and the next published table the setter hook may put
// the plug-in's previous value in: that is no value of the game's.
TEST(CheckGameWrites, ThePreviousWrittenValueComingBackIsNotTheGames) {
    RecordingSetter setter;
    PedRecord record;
    record.own = {{kBellyFat, 0.3f}};
    apply_body_values(record, 0x7000, {{kBellyFat, 0.3f}}, {{kBellyFat, 0.8f}}, setter.setter());
    // The second write makes 0.88 the current value and 0.8 the previous one, which the look below
    // must still recognise.
    apply_body_values(record, 0x7000, {{kBellyFat, 0.8f}}, {{kBellyFat, 0.88f}}, setter.setter());
    EXPECT_FALSE(check_game_writes(record, {{kBellyFat, 0.8f}}, 1.0));
    EXPECT_FLOAT_EQ(record.own.at(kBellyFat), 0.3f);
    EXPECT_TRUE(record.strikes.empty());
    EXPECT_TRUE(check_game_writes(record, {{kBellyFat, 0.5f}}, 1.0)) << "a value of the game's";
    EXPECT_FLOAT_EQ(record.own.at(kBellyFat), 0.5f);
}

// The mend holds for the first look after the write only: by the next one the
// table with the new value was published, and a game that then sets the
// previous value, or keeps forcing it, is the game.
TEST(CheckGameWrites, ThePreviousWrittenValueIsTheGamesFromTheSecondLookOn) {
    testing::RecordingHost host;
    RecordingSetter setter;
    PedRecord record;
    record.own = {{kBellyFat, 0.3f}};
    apply_body_values(record, 0x7000, {{kBellyFat, 0.3f}}, {{kBellyFat, 0.8f}}, setter.setter());
    apply_body_values(record, 0x7000, {{kBellyFat, 0.8f}}, {{kBellyFat, 0.88f}}, setter.setter());
    EXPECT_FALSE(check_game_writes(record, {{kBellyFat, 0.8f}}, 1.0)) << "the hook's, once";
    // Writing 0.88 a second time does not renew the allowance for 0.8, which the first look used
    // up.
    apply_body_values(record, 0x7000, {{kBellyFat, 0.8f}}, {{kBellyFat, 0.88f}}, setter.setter());

    double clock = 1.1;
    EXPECT_TRUE(check_game_writes(record, {{kBellyFat, 0.8f}}, clock)) << "the game's now";
    EXPECT_FLOAT_EQ(record.own.at(kBellyFat), 0.8f);
    // With the overwrite at 1.1 these 45 make 46; the look at 1.0, put down to the hook, does not
    // count.
    for (int i = 0; i < 45; ++i)
        check_game_writes(record, {{kBellyFat, 0.8f}}, clock += 0.01);
    EXPECT_TRUE(record.left_to_game.contains(kBellyFat)) << "the 46th overwrite leaves it";
    EXPECT_EQ(host.log, std::vector<std::string>{"control EFC858C0 keeps being set by the game: "
                                                 "left to it"});
}

TEST(ApplyBodyValues, WritesOnlyWhatDiffersAndPutsBackWhatIsNoLongerHeld) {
    RecordingSetter setter;
    PedRecord record;
    record.own = {{kBellyFat, 0.3f}, {kBreastSize, 0.7f}};
    // Chest muscle and breast size are written but no longer wanted, and they part ways because
    // own has a value for breast size alone.
    record.written = {{kBreastSize, 0.9f}, {kChestMuscle, 0.5f}};
    const ControlValues current = {{kBellyFat, 0.59995f}, {kBreastSize, 0.9f}};
    apply_body_values(record, 0x7000, current, {{kBellyFat, 0.6f}, {kBellyFatDown, 0.1f}},
                      setter.setter());
    // Breast size is set back to its own value; chest muscle has none and is only forgotten;
    // belly fat matches within 1e-4 and needs no call.
    ASSERT_EQ(setter.calls.size(), 2u);
    EXPECT_EQ(setter.calls[0].id, kBreastSize);
    EXPECT_FLOAT_EQ(setter.calls[0].value, 0.7f);
    EXPECT_EQ(setter.calls[1].id, kBellyFatDown);
    EXPECT_EQ(setter.calls[1].block, 0x7000u);
    // Belly fat is noted as written although no call was needed, so the next check takes it for
    // the plug-in's.
    EXPECT_EQ(record.written, (ControlValues{{kBellyFatDown, 0.1f}, {kBellyFat, 0.6f}}));
}

TEST(ApplyBodyValues, SkipsControlsLeftToTheGameAndForgetsFailedWrites) {
    RecordingSetter setter;
    setter.works = false;
    PedRecord record;
    record.left_to_game.insert(kBellyFat);
    apply_body_values(record, 0x7000, {}, {{kBellyFat, 0.6f}, {kBreastSize, 0.2f}},
                      setter.setter());
    // Belly fat is skipped without a call; breast size is tried and fails.
    ASSERT_EQ(setter.calls.size(), 1u);
    EXPECT_EQ(setter.calls[0].id, kBreastSize);
    EXPECT_TRUE(record.written.empty()) << "a faulted write is not recorded";
}

TEST(GiveBodyBack, PutsOwnValuesBackAndForgetsWrites) {
    RecordingSetter setter;
    PedRecord record;
    record.own = {{kBellyFat, 0.3f}};
    record.written = {{kBellyFat, 0.8f}, {kChestMuscle, 0.5f}};
    give_body_back(record, 0x7000, setter.setter());
    // Two controls were written but one call is made: chest muscle has no own value to put back.
    ASSERT_EQ(setter.calls.size(), 1u);
    EXPECT_FLOAT_EQ(setter.calls[0].value, 0.3f);
    EXPECT_TRUE(record.written.empty());

    record.written = {{kBellyFat, 0.8f}};
    give_body_back(record, 0, setter.setter());
    EXPECT_EQ(setter.calls.size(), 1u) << "no block: nothing to write to";
    EXPECT_TRUE(record.written.empty());
}

TEST(FatIndex, IsTheMeanOverFatRowsOfFirstMinusSecond) {
    EXPECT_FLOAT_EQ(fat_index({}), 0.0f);
    // A fat row counts through its first control, so a lone second control gives no row to
    // average.
    EXPECT_FLOAT_EQ(fat_index({{kBellyFatDown, 0.4f}}), 0.0f) << "second controls only";
    EXPECT_FLOAT_EQ(fat_index({{kBellyFat, 0.5f}, {kBellyFatDown, 0.1f}, {kChestMuscle, 2.0f}}),
                    0.4f);
    // Two rows here, each with its missing second control taken as 0: (0.5 + 0.1) / 2 = 0.3.
    EXPECT_FLOAT_EQ(fat_index({{kBellyFat, 0.5f}, {0xFBC18785, 0.1f}}), 0.3f);
    EXPECT_EQ(
        fat_controls(
            {{kBellyFat, 0.5f}, {kChestMuscle, 2.0f}, {kBreastSize, 1.0f}, {kBellyFatDown, 0.1f}}),
        (ControlValues{{kBellyFatDown, 0.1f}, {kBellyFat, 0.5f}}));
}

TEST(BodyLevelOf, FindsTheGamesLevelFromTheOwnBody) {
    for (Character character : {Character::jason, Character::lucia}) {
        const ReferenceBodies reference = reference_bodies_of(character);
        for (int level = kLow; level <= kMax; ++level) {
            // With a reference body passed in as the own body, the level that comes back must be
            // the one it was filed under.
            EXPECT_EQ(body_level_of(reference[level], reference), level)
                << character_name(character) << " " << level_name(level);
        }
        // A muscle control alone does not settle a level.
        EXPECT_EQ(body_level_of({{kChestMuscle, 1.0f}}, reference), kUnknown);
    }
}

} // namespace
} // namespace ampleform
