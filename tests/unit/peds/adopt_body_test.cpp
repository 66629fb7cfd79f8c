/*
 * Checks how a new ped record takes up a body that may already carry the plug-in's values.
 * adopt_body either takes over a matching past record, or recognises the body as the character's
 * current stage and fills own with the game's values worked back and written with what the body
 * holds. The fixture sets up Lucia's stage and her game_own body, and shaped() derives from them
 * the body the plug-in would leave.
 */
#include "peds/adopt_body.h"
#include "shapes/base_body.h"
#include "shapes/bodies.h"
#include "shapes/stage_body_values.h"
#include "support/fresh_bodies.h"

#include <gtest/gtest.h>

namespace ampleform {
namespace {

constexpr ControlId kBellyFat = 0xEFC858C0;
constexpr ControlId kChestMuscle = 0xF8CA1901;
constexpr ControlId kBreastSize = 0x377B0101;

// Lucia at High with six stages on top ("High 1"), her body at Max designed.
class AdoptBodyTest : public ::testing::Test {
  protected:
    AdoptBodyTest() {
        stages.fill_reference_bodies();
        stages.records[Character::lucia].vanilla.store(kHigh);
        stages.records[Character::lucia].extra.store(6);
        testing::FreshBodies::set_shape(Character::lucia, {{"body.belly_fat", 80},
                                                           {"body.breast_size", 40},
                                                           {"body.chest_muscle", 50},
                                                           {"body.hip_fat", 60},
                                                           {"body.thigh_fat", 30}});
        // The game's own body at High: its reference values, base values elsewhere.
        for (const SliderRow& row : slider_rows()) {
            // An id of 0 means the row has no such control, and controls Lucia lacks are left out,
            // so game_own ends up with just her slider controls.
            for (ControlId id : {row.first, row.second})
                if (id != 0 && has_control(Character::lucia, id))
                    game_own[id] = base_value(Character::lucia, id);
        }
        // Reference values replace base values for ids already present; the contains check keeps
        // ids outside the sliders from being added.
        for (const auto& [id, value] : stages.records[Character::lucia].reference[kHigh])
            if (game_own.contains(id))
                game_own[id] = value;
        // A muscle value set by hand, which the first test expects to be worked back out of the
        // shaped body like the others.
        game_own[kChestMuscle] = 0.2f;
    }

    // The body as the plug-in leaves it at the stage.
    ControlValues shaped() const {
        ControlValues body = game_own;
        const StageRecord& lucia = stages.records[Character::lucia];
        for (const auto& [id, value] : stage_body_values(
                 8, game_own, 0, lucia.vanilla, lucia.reference, *max_body_of(Character::lucia)))
            body[id] = value;
        return body;
    }

    testing::FreshBodies bodies;
    StageModel stages;
    ControlValues game_own;
    std::deque<PedRecord> past;
};

TEST_F(AdoptBodyTest, ABodyAtItsStageIsRecognisedAndItsOwnValuesWorkedOut) {
    const ControlValues body = shaped();
    // Guards the test: if the stage barely moved belly fat, own and shaped body would nearly agree
    // and the checks below would prove little.
    ASSERT_GT(body.at(kBellyFat), game_own.at(kBellyFat) + 0.1f);
    PedRecord record;
    ASSERT_TRUE(adopt_body(record, past, Character::lucia, stages, body));
    for (const auto& [id, value] : game_own)
        EXPECT_NEAR(record.own.at(id), value, 1e-4) << std::hex << id;
    EXPECT_FLOAT_EQ(record.written.at(kBellyFat), body.at(kBellyFat));
    EXPECT_FLOAT_EQ(record.written.at(kChestMuscle), body.at(kChestMuscle));
}

TEST_F(AdoptBodyTest, TheGamesOwnBodyIsNotTakenForOurs) {
    PedRecord record;
    EXPECT_FALSE(adopt_body(record, past, Character::lucia, stages, game_own));
    EXPECT_TRUE(record.own.empty());
    EXPECT_TRUE(record.written.empty());
}

TEST_F(AdoptBodyTest, FewerThanFiveComparableControlsAreNotEnough) {
    const ControlValues body = shaped();
    ControlValues few;
    // Five ids are copied, but the muscle does not count, which leaves four where five are needed.
    for (ControlId id : {kBellyFat, kBreastSize, kChestMuscle, 0x0978BF99u, 0x525A6395u})
        few[id] = body.at(id);
    PedRecord record;
    EXPECT_FALSE(adopt_body(record, past, Character::lucia, stages, few))
        << "four besides the muscle";
}

TEST_F(AdoptBodyTest, NeedsAKnownLevelAndAStageAboveThree) {
    const ControlValues body = shaped();
    PedRecord record;
    // One extra stage instead of six puts Lucia at stage three, where a body is not claimed as the
    // plug-in's.
    stages.records[Character::lucia].extra.store(1);
    EXPECT_FALSE(adopt_body(record, past, Character::lucia, stages, body));
    stages.records[Character::lucia].vanilla.store(kUnknown);
    EXPECT_FALSE(adopt_body(record, past, Character::lucia, stages, body));
}

TEST_F(AdoptBodyTest, APastRecordOfTheSameBodyIsTakenOver) {
    PedRecord old;
    old.ped = 0x9000;
    old.model = 0xA000;
    old.block = 0xB000;
    old.own = {{kBellyFat, 0.3f}};
    old.written = {{kBellyFat, 0.7f}};
    old.left_to_game = {kBreastSize};
    PedRecord other = old;
    other.block = 0xC000;
    past = {other, old};

    PedRecord record;
    record.ped = 0x9000;
    record.model = 0xA000;
    record.block = 0xB000;
    // game_own is not recognised by its values, as an earlier test shows, so the success here
    // comes from the past record.
    EXPECT_TRUE(adopt_body(record, past, Character::lucia, stages, game_own));
    EXPECT_EQ(record.written, old.written);
    EXPECT_EQ(record.own, old.own);
    EXPECT_EQ(record.left_to_game, old.left_to_game);
    // The record taken over leaves past; the one that differs in block alone stays, so equal ped
    // and model do not make a match.
    ASSERT_EQ(past.size(), 1u);
    EXPECT_EQ(past[0].block, 0xC000u);
}

} // namespace
} // namespace ampleform
