// The Fitness app's body line in the stand-in game, named by the plug-in.
#include "game_texts_fixture.h"

#include <thread>

namespace ampleform::testing {
namespace {

// Checks that the Fitness app's body line names Lucia's stage, and that the game's own level
// returns when the names are switched off, the text lookup isn't found once, or a text routine
// faults. The tests change one thing, run some frames so the plug-in can act on it, then read the
// line. The last one unloads from another thread, where the line has to stay as it is.
constexpr const char* kNotFound =
    "Fitness app names: the game's text lookup wasn't found (text at game+0): names stay the "
    "game's";

TEST_F(GameTextsTest, TheFitnessAppNamesTheStage) {
    play_high_1();
    EXPECT_TRUE(logged("Fitness app: body line \"Body Fat: ~3~\" shows the stage in place of ~3~"));
    EXPECT_EQ(fitness_line(), "Body Fat: High 1");
    host.press(kTools, "Gain One Stage");
    frames(4);
    EXPECT_EQ(fitness_line(), "Body Fat: High 2");
    EXPECT_EQ(texts.unlocked_lookups(), 0);
}

TEST_F(GameTextsTest, SwitchedOffTheFitnessAppShowsTheGamesLevelWithinASecond) {
    play_high_1();
    // Each toggle goes off alone and is on again before the next, so either one by itself must
    // bring the game's level back.
    for (const char* toggle : {"Enabled", "Stage Names In Fitness App"}) {
        host.flip(kMain, toggle, false);
        frames(4);
        EXPECT_EQ(fitness_line(), "Body Fat: High") << toggle;
        host.flip(kMain, toggle, true);
        frames(4);
        EXPECT_EQ(fitness_line(), "Body Fat: High 1") << toggle;
    }
}

// Another language: the game's line changes while the stage is shown.
TEST_F(GameTextsTest, ANewLineOfTheGamesGetsTheStageToo) {
    play_high_1();
    texts.set_text(standin::kFitnessBodyLineText, "Korperfett: ~3~");
    frames(4);
    // Only the ~3~ is replaced and the new wording around it is kept. After shutdown the level
    // must stand in this new line, not in the one found at the start.
    EXPECT_EQ(fitness_line(), "Korperfett: High 1");
    host.shutdown();
    EXPECT_EQ(fitness_line(), "Korperfett: High");
}

TEST_F(GameTextsTest, ALookupFoundTwiceOrNotAtAllLeavesOnlyTheNamesToTheGame) {
    play_lucia(kHigh, 6);
    const struct {
        const char* what;
        standin::AnchorCode code;
    } cases[] = {{"found twice", standin::AnchorCode::twice},
                 {"not found", standin::AnchorCode::never}};
    for (const auto& c : cases) {
        // Set before start(), so the plug-in meets this lookup from its first frame. Lucia's ped
        // is added once and serves both cases.
        texts.set_anchor_code(c.code);
        start();
        frames(4);
        EXPECT_TRUE(logged(kNotFound)) << c.what;
        EXPECT_EQ(fitness_line(), "Body Fat: High") << c.what;
        const standin::PauseScreen page = pause_page();
        EXPECT_EQ(page.body_fat, "High") << c.what;
        EXPECT_EQ(page.weight, kLuciasHigh1Pounds) << c.what << ": the weight is no name";
        EXPECT_TRUE(logged("Lucia: stage High 1 (vanilla 2, extra 6)")) << c.what;
        stop();
        texts.set_anchor_code(standin::AnchorCode::once);
    }
}

// A text routine of the game's faults: the names stay the game's from then
// on, and the teardown still gives back what was changed.
TEST_F(GameTextsTest, AFaultInTheGamesTextRoutinesSwitchesTheNamesOff) {
    play_high_1();
    ASSERT_EQ(fitness_line(), "Body Fat: High 1");
    texts.set_faults(standin::TextRoutine::lookup, true);
    frames(4);
    // The routine works again from here, so "High" below shows that the names stay off after one
    // failure instead of coming back.
    texts.set_faults(standin::TextRoutine::lookup, false);
    EXPECT_TRUE(logged("Fitness app names: a game call failed: the game's text stays"));
    EXPECT_EQ(pause_page().body_fat, "High");
    frames(4);
    EXPECT_FALSE(logged("a game call faulted: Ampleform is off until restart"))
        << "only the names are off";
    host.shutdown();
    EXPECT_EQ(fitness_line(), "Body Fat: High");
}

TEST_F(GameTextsTest, AnUnloadOnAnotherThreadLeavesTheLineToTheGame) {
    play_high_1();
    // Counted before the unload, so a single lock taken by the other thread would show as a
    // difference.
    const int locks = texts.locks_taken();
    std::thread([this] { host.unload(); }).join();
    EXPECT_EQ(texts.locks_taken(), locks) << "no thread but the tick's calls the game";
    EXPECT_EQ(fitness_line(), "Body Fat: High 1") << "the line stays where the game can read it";
}

} // namespace
} // namespace ampleform::testing
