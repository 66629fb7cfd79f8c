/*
 * Checks the stage model: how a record's vanilla level and extra add up to a stage, which stage is
 * shown, and what changing, learning and logging a level leave behind. Each test builds its own
 * StageModel and mostly stores straight into its atomic fields, so a case starts from exactly the
 * numbers it names. Then it calls one part of the model and reads back the record, the dirty flag,
 * or the notices and log lines. Where those texts are checked, a RecordingHost is declared before
 * the calls that produce them.
 */
#include "stages/stage_model.h"
#include "support/recording_host.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace ampleform {
namespace {

// One row of the table: the two stored numbers and the stage that must come out, with -1 for a
// level not known yet.
struct StageCase {
    int vanilla, extra, stage;
};

TEST(StageOf, IsVanillaPlusExtraWithinTheFourteenStages) {
    // An unknown vanilla level stays -1 whatever the extra is, so -1 + 5 is not 4. Known sums are
    // held to 0 through 13: 3 + 12 = 15 gives 13, and 1 - 5 = -4 gives 0.
    const StageCase cases[] = {{-1, 0, -1}, {-1, 5, -1}, {0, 0, 0},  {2, 11, 13},
                               {3, 12, 13}, {3, -3, 0},  {1, -5, 0}, {2, 4, 6}};
    for (const StageCase& c : cases) {
        StageModel model;
        model.records[Character::jason].vanilla.store(c.vanilla);
        model.records[Character::jason].extra.store(c.extra);
        EXPECT_EQ(model.stage_of(Character::jason), c.stage) << c.vanilla << " + " << c.extra;
    }
}

TEST(ShownStage, PreviewAndEditorApplyToThePlayedCharacterOnly) {
    StageModel model;
    model.records[Character::jason].vanilla.store(1);
    model.records[Character::lucia].vanilla.store(2);
    model.records[Character::lucia].extra.store(1);
    model.played.store(Character::jason);
    model.preview.store(true);
    model.preview_stage.store(5);
    EXPECT_EQ(model.shown_stage(Character::jason), 5);
    EXPECT_STREQ(stage_name(model.shown_stage(Character::jason)), "Chubby 2");
    EXPECT_EQ(model.shown_stage(Character::lucia), 3);
    // The preview changes what is shown, not the stage worked out from the record: 1 + 0 is still
    // 1.
    EXPECT_EQ(model.stage_of(Character::jason), 1);

    model.editor_open.store(true);
    model.editor_character.store(Character::jason);
    // The editor outranks the preview, which is still on at 5.
    EXPECT_EQ(model.shown_stage(Character::jason), 13);
    model.editor_character.store(Character::lucia);
    EXPECT_EQ(model.shown_stage(Character::lucia), 3)
        << "the editor shows Max only on the played character";
    // With the editor on Lucia, Jason falls back to the preview's 5, not to his own stage 1.
    EXPECT_EQ(model.shown_stage(Character::jason), 5);
}

// The played character is left as a new model has it, and the gain must then land on Lucia's
// record and leave Jason's alone.
TEST(ManualChanges, ActOnLuciaWhenNobodyIsPlayed) {
    testing::RecordingHost host;
    StageModel model;
    model.records[Character::lucia].vanilla.store(2);
    model.gain_one_stage();
    EXPECT_EQ(model.records[Character::lucia].extra, 1);
    EXPECT_EQ(model.records[Character::jason].extra, 0);
    EXPECT_TRUE(model.dirty);
}

TEST(ManualChanges, StopAtTheEndsOfTheStageRange) {
    testing::RecordingHost host;
    StageModel model;
    model.played.store(Character::jason);
    model.records[Character::jason].vanilla.store(3);
    // 3 + 10 = 13 is already the last stage, so the next gain must leave the extra at 10 rather
    // than store a surplus that later losses would have to work off.
    model.records[Character::jason].extra.store(10);
    model.gain_one_stage();
    EXPECT_EQ(model.records[Character::jason].extra, 10) << "already at Max";
    // Thirteen losses lead from stage 13 to 0, taking the extra from 10 to -3; the other seven
    // must change nothing.
    for (int i = 0; i < 20; ++i)
        model.lose_one_stage();
    EXPECT_EQ(model.records[Character::jason].extra, -3)
        << "the game's Max can be lowered to stage 0";
    EXPECT_EQ(model.stage_of(Character::jason), 0);
}

TEST(ManualChanges, UnknownLevelShowsANoticeAndChangesNothing) {
    testing::RecordingHost host;
    // Nothing is stored in vanilla, so the level is still unknown and both steps are refused, with
    // one notice each.
    StageModel model;
    model.gain_one_stage();
    model.lose_one_stage();
    EXPECT_EQ(model.records[Character::lucia].extra, 0);
    EXPECT_FALSE(model.dirty);
    ASSERT_EQ(host.notices.size(), 2u);
    EXPECT_EQ(host.notices[0], "The game's fat level isn't known yet");

    // Going back only clears the extra, which needs no known level, and it marks the model dirty
    // because the record changed.
    model.records[Character::lucia].extra.store(4);
    model.back_to_game_level();
    EXPECT_EQ(model.records[Character::lucia].extra, 0)
        << "back to the game's level works unknown too";
    EXPECT_TRUE(model.dirty);
}

// The Tools buttons run on the menu's thread while the tick applies the
// night's steps to the same record: every step counts, none is lost between
// one thread's read and its write.
TEST(ManualChanges, AndNightStepsOnTwoThreadsLoseNoStep) {
    constexpr int kSteps = 200'000;
    StageModel model;
    // The extra stays between -400,000 and 0 however the threads interleave, so no gain meets the
    // upper end. The final count also relies on night steps still subtracting when the sum is far
    // below 0.
    model.records[Character::lucia].vanilla.store(kHigh);
    model.records[Character::lucia].extra.store(
        -kSteps); // room below Max for every gain, in any order
    // Both threads begin together (a spin: std::latch's wait hung now and then under Wine).
    std::atomic<int> ready{0};
    // Each thread adds itself and then yields until the count is 2, so neither loop can finish
    // before the other thread is running; without that overlap a lost step might never show.
    const auto start_together = [&ready] {
        ready.fetch_add(1);
        while (ready.load() < 2)
            std::this_thread::yield();
    };
    std::thread menu([&] {
        start_together();
        for (int i = 0; i < kSteps; ++i)
            model.gain_one_stage();
    });
    std::thread tick([&] {
        start_together();
        for (int i = 0; i < kSteps; ++i)
            model.apply_night_step({Character::lucia, -1, kHigh, kHigh, false});
    });
    // Both threads must have ended before the extra is read, and a std::thread destroyed while
    // still joinable ends the program.
    menu.join();
    tick.join();
    EXPECT_EQ(model.records[Character::lucia].extra, -kSteps) << "as many gains as losses";
}

// The setter returns the stage it settled on, so a caller can show the clamped value: 20 becomes
// 13 and -4 becomes 0.
TEST(Preview, StageIsClampedAndNothingStoredChanges) {
    StageModel model;
    model.set_preview(true);
    EXPECT_EQ(model.set_preview_stage(20), 13);
    EXPECT_EQ(model.set_preview_stage(-4), 0);
    EXPECT_EQ(model.set_preview_stage(7), 7);
    EXPECT_FALSE(model.dirty);
}

TEST(LearnVanilla, EachSourceLogsItsOwnLineOnlyOnAChange) {
    testing::RecordingHost host;
    StageModel model;
    model.learn_vanilla(Character::lucia, kHigh, LevelSource::fitness_record);
    // The level is High already, so this call adds no line: four calls, three lines. The source
    // picks the wording of each line, and "?" stands for a level that was unknown.
    model.learn_vanilla(Character::lucia, kHigh, LevelSource::level_report);
    model.learn_vanilla(Character::lucia, kMax, LevelSource::level_report);
    model.learn_vanilla(Character::jason, kLow, LevelSource::body_check);
    EXPECT_EQ(host.log, (std::vector<std::string>{
                            "Lucia: the game's fat level is High (was ? here)",
                            "Lucia: the game reports fat level Max (was High here)",
                            "Jason: the body is vanilla Low now (was ?)",
                        }));
    EXPECT_EQ(model.records[Character::lucia].vanilla, kMax);
    EXPECT_TRUE(model.dirty);
}

TEST(SetMuscle, LogsAndMarksDirtyOnlyWhenTheLevelChanges) {
    testing::RecordingHost host;
    StageModel model;
    // A new record's muscle level is 0, so storing 0 is no change and must not ask for a save.
    model.set_muscle(Character::jason, 0);
    EXPECT_FALSE(model.dirty);
    model.set_muscle(Character::jason, 3);
    EXPECT_TRUE(model.dirty);
    EXPECT_EQ(host.log, std::vector<std::string>{"Jason: muscle level 3 (was 0 here)"});
}

TEST(StageLogLine, IsWrittenOncePerStageAndNotWhilePreviewingOrEditing) {
    testing::RecordingHost host;
    StageModel model;
    model.records[Character::lucia].vanilla.store(2);
    model.records[Character::lucia].extra.store(4);
    model.log_stage_if_changed(Character::lucia, 6);
    model.log_stage_if_changed(Character::lucia, 6);
    model.preview.store(true);
    // Neither the previewed stage 2 nor the editor's 13 may reach the log, and the unknown stage
    // -1 further down is passed over too.
    model.log_stage_if_changed(Character::lucia, 2);
    model.preview.store(false);
    model.editor_open.store(true);
    model.log_stage_if_changed(Character::lucia, 13);
    model.editor_open.store(false);
    model.log_stage_if_changed(Character::lucia, -1);
    // The stage in the line is the one passed in, while vanilla and extra come from the record;
    // that is why the second line still says 2 and 4 beside stage 7.
    model.log_stage_if_changed(Character::lucia, 7);
    EXPECT_EQ(host.log, (std::vector<std::string>{
                            "Lucia: stage Chubby 3 (vanilla 2, extra 4)",
                            "Lucia: stage Chubby 4 (vanilla 2, extra 4)",
                        }));
}

TEST(ReferenceBodies, HoldTheGamesOwnBodyPerCharacterAndLevel) {
    StageModel model;
    model.fill_reference_bodies();
    for (const StageRecord& record : model.records)
        for (const ControlValues& body : record.reference)
            EXPECT_EQ(body.size(), 24u);
    // Samples from both characters and from the Low, High and Max levels, so bodies swapped
    // between characters or levels would show up here.
    EXPECT_FLOAT_EQ(model.records[Character::jason].reference[kMax].at(0x0978BF99), 0.44f);
    EXPECT_FLOAT_EQ(model.records[Character::lucia].reference[kLow].at(0x0978BF99), 0.25f);
    EXPECT_FLOAT_EQ(model.records[Character::jason].reference[kLow].at(0xE79422CF), 0.26f);
    EXPECT_FLOAT_EQ(model.records[Character::lucia].reference[kHigh].at(0xFBC18785), 0.12f);
}

} // namespace
} // namespace ampleform
