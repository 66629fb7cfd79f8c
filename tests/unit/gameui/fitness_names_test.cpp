/*
 * Checks the fitness app's body line, in which the stage's name takes the place of ~3~. Each step
 * looks at the table's entry, makes the lines for all stages in one block when it meets a new line
 * of the game's, and points the entry at the line for the current stage; giving back points it at
 * the game's text again. The fakes stand in for the table and the memory, and a recording host
 * collects the log. Step returns false when the names can't go on, and true also while the game
 * has no line yet.
 */
#include "fake_text_table.h"
#include "game/layout.h"
#include "gameui/fitness_names.h"
#include "support/recording_host.h"

#include <gtest/gtest.h>

namespace ampleform {
namespace {

// Stages count from 0, shown as "Low"; 8 is shown as "High 1" and 9 as "High 2".
constexpr int kHigh1 = 8;

class FitnessNamesTest : public ::testing::Test {
  protected:
    FitnessNamesTest() { table.set_game_text(kFitnessBodyLineText, "Body Fat: ~3~"); }

    bool step(int stage) { return names.step(table, blocks, stage); }
    std::string shown() const { return table.shown(kFitnessBodyLineText); }
    std::string made_line(const std::string& line) const {
        return "Fitness app: body line \"" + line + "\" shows the stage in place of ~3~";
    }

    // The host is passed to nothing, yet the log lines arrive in it. Members are destroyed in
    // reverse order, so names goes first, while the table, the blocks and the host it worked with
    // still exist.
    testing::RecordingHost host;
    testing::FakeTextTable table;
    testing::TestBlocks blocks;
    FitnessNames names;
};

TEST_F(FitnessNamesTest, TheLinesAreMadeOnceAndTheEntryFollowsTheStage) {
    ASSERT_TRUE(step(kHigh1));
    EXPECT_EQ(shown(), "Body Fat: High 1");
    ASSERT_TRUE(step(kHigh1));
    EXPECT_EQ(shown(), "Body Fat: High 1");
    ASSERT_TRUE(step(kStageCount));
    EXPECT_EQ(shown(), "Body Fat: ~3~") << "no such stage";
    ASSERT_TRUE(step(kHigh1 + 1));
    EXPECT_EQ(shown(), "Body Fat: High 2");
    // An unknown stage, like one past the last, brings back the game's line, and the step still
    // succeeds. The lines made earlier are kept for the next valid stage.
    ASSERT_TRUE(step(kUnknown));
    EXPECT_EQ(shown(), "Body Fat: ~3~");
    ASSERT_TRUE(step(0));
    EXPECT_EQ(shown(), "Body Fat: Low");
    EXPECT_EQ(blocks.made(), 1u) << "the entry held our line: the game's copy stayed";
    EXPECT_EQ(host.log, std::vector<std::string>{made_line("Body Fat: ~3~")});
}

TEST_F(FitnessNamesTest, GivingBackPointsAtTheGamesOwnText) {
    // The address is kept, not the text: giving back has to restore the game's own pointer, and a
    // copy with the same words would not do.
    const std::uintptr_t games = table.entries[kFitnessBodyLineText].text;
    EXPECT_FALSE(names.game_line_seen());
    step(kHigh1);
    // Makes sure the entry really was changed; otherwise the check after give_back would pass with
    // nothing done.
    ASSERT_NE(table.entries[kFitnessBodyLineText].text, games);
    EXPECT_TRUE(names.game_line_seen());
    EXPECT_TRUE(names.give_back(table));
    EXPECT_EQ(table.entries[kFitnessBodyLineText].text, games);
}

// The game's line changes while the entry shows a stage, as with another
// language: the new line is seen, its stage lines are made and shown at once,
// and the new line is the one given back, not a line of the old language.
TEST_F(FitnessNamesTest, AChangeOfTheGamesLineWhileAStageIsShownMakesNewLines) {
    step(kHigh1);
    // Replaces the entry's pointer just as the game would, while names still holds lines made from
    // the old text.
    table.set_game_text(kFitnessBodyLineText, "Korperfett: ~3~");
    ASSERT_TRUE(step(kHigh1));
    EXPECT_EQ(shown(), "Korperfett: High 1");
    EXPECT_EQ(blocks.made(), 2u);
    ASSERT_TRUE(step(kMaxStage));
    EXPECT_EQ(shown(), "Korperfett: Max");
    // Another stage of the same game line needs no new block; only the change of line above took a
    // second one.
    EXPECT_EQ(blocks.made(), 2u);
    EXPECT_TRUE(names.give_back(table));
    EXPECT_EQ(shown(), "Korperfett: ~3~");
    EXPECT_EQ(host.log,
              (std::vector<std::string>{made_line("Body Fat: ~3~"), made_line("Korperfett: ~3~")}));
}

TEST_F(FitnessNamesTest, WhatSwitchesTheNamesOffIsLoggedAndLeavesTheLine) {
    struct Case {
        const char* what;
        const char* game_line;
        bool faults;
        bool out_of_memory;
        std::string logged;
    } const cases[] = {
        {"no level word", "Body Fat", false, false,
         "Fitness app: body line \"Body Fat\" has no ~3~: left as it is"},
        {"a faulting game call", "Body Fat: ~3~", true, false,
         "Fitness app names: a game call failed: the game's text stays"},
        {"no memory", "Body Fat: ~3~", false, true,
         "Fitness app: no memory for the stage lines: body line \"Body Fat: ~3~\" left as it is"},
    };
    for (const Case& c : cases) {
        // Everything is new for each case, so names switched off by one case can't hide what the
        // next one does.
        testing::RecordingHost logged;
        testing::FakeTextTable game;
        testing::TestBlocks memory;
        FitnessNames fresh;
        game.set_game_text(kFitnessBodyLineText, c.game_line);
        game.faults = c.faults;
        memory.out_of_memory = c.out_of_memory;
        EXPECT_FALSE(fresh.step(game, memory, kHigh1)) << c.what;
        game.faults = false;
        EXPECT_EQ(game.shown(kFitnessBodyLineText), c.game_line) << c.what;
        // Counts writes to the entry, so a change that was made and then undone would be caught as
        // well.
        EXPECT_EQ(game.changes, 0) << c.what;
        // Comparing the whole log also shows that the reason is given once and nothing else is
        // said.
        EXPECT_EQ(logged.log, std::vector<std::string>{c.logged}) << c.what;
    }
}

TEST_F(FitnessNamesTest, ALineTheGameDoesntHaveYetWaitsForIt) {
    // With no entry the table answers no_entry, which is a reason to wait and not a failure: step
    // stays true, and no block is made and nothing logged until the line is there.
    table.entries.clear();
    EXPECT_TRUE(step(kHigh1));
    EXPECT_TRUE(step(kHigh1));
    table.set_game_text(kFitnessBodyLineText, "Body Fat: ~3~");
    table.entries[kFitnessBodyLineText].games = false;
    EXPECT_TRUE(step(kHigh1)) << "an entry that isn't the game's";
    EXPECT_EQ(blocks.made(), 0u);
    EXPECT_TRUE(host.log.empty());
    table.entries[kFitnessBodyLineText].games = true;
    step(kHigh1);
    EXPECT_EQ(shown(), "Body Fat: High 1");
}

// The game's line changes to one the stage can't go in while a stage is
// shown: the entry shows the game's new line, never a line of the old one.
TEST_F(FitnessNamesTest, ANewGameLineWithoutTheLevelWordIsShownAsTheGameHasIt) {
    step(kHigh1);
    table.set_game_text(kFitnessBodyLineText, "Body Fat");
    EXPECT_FALSE(step(kHigh1));
    EXPECT_EQ(shown(), "Body Fat");
    // Only the last line is compared, because the first step has already logged the line it made.
    EXPECT_EQ(host.log.back(), "Fitness app: body line \"Body Fat\" has no ~3~: left as it is");
}

TEST_F(FitnessNamesTest, StepsAtMostOnceASecond) {
    // The clocks are one sequence on the same object, so their order matters. The refused call at
    // 1.75 doesn't put off the next one: 2.0 is due, a second after 1.0. A long gap isn't made up
    // for: 9.0 is due once, and 9.9 is too soon again.
    const struct {
        double clock;
        bool due;
    } cases[] = {{0.0, true}, {0.5, false}, {1.0, true}, {1.75, false},
                 {2.0, true}, {9.0, true},  {9.9, false}};
    for (const auto& c : cases)
        EXPECT_EQ(names.due(c.clock), c.due) << c.clock;
}

} // namespace
} // namespace ampleform
