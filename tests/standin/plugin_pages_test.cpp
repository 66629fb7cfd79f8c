// The plug-in's pages as the user sees them in the host's menu.
#include "plugin_game_fixture.h"

namespace ampleform::testing {
namespace {

using standin::Row;
using standin::RowKind;

// Reads the menu as the host holds it and works its rows the way a user would. PagesTest starts
// the plug-in with no level known, and compares page order, rows, links and texts. KnownLevelsTest
// writes state.ini before the start, so the stage tools have a level to act on, and
// PlayedPagesTest adds a played character. Rows are compared by position, so adding, dropping or
// moving one in the plug-in means changing the lists here and the row numbers used after them.
struct ExpectedRow {
    const char* label;
    RowKind kind;
    const char* tip;
};

// Compares row by row, with the label in the trace so that a failure names its row. An ASSERT
// leaves only this function, not the test that called it, so a caller that goes on to index the
// rows must check their number again itself.
void expect_rows(const std::vector<Row>& rows, const std::vector<ExpectedRow>& expected) {
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(expected[i].label);
        EXPECT_EQ(rows[i].label, expected[i].label);
        EXPECT_EQ(rows[i].kind, expected[i].kind);
        EXPECT_EQ(rows[i].tip, expected[i].tip);
    }
}

class PagesTest : public PluginTest {
  protected:
    // Nothing is written to the data folder first, so the tests of this class see the plug-in with
    // no saved levels.
    void SetUp() override { start(); }

    // Returns a reference even when the title is unknown: the failure is recorded and an empty
    // page is handed back, so the test can go on without a null pointer. EXPECT is used because
    // ASSERT can't leave a function that returns a value.
    const standin::Page& page(const char* title) {
        const standin::Page* found = host.find_page(title);
        EXPECT_NE(found, nullptr) << title;
        // Static, so the reference returned stays good after the call.
        static const standin::Page none;
        return found ? *found : none;
    }
};

TEST_F(PagesTest, PagesAreCreatedInTheirOrder) {
    std::vector<std::string> titles;
    for (const standin::Page& page : host.pages())
        titles.push_back(page.title);
    // The whole list is compared, so a page too many fails as well as one missing or out of place.
    EXPECT_EQ(titles, (std::vector<std::string>{
                          "Ampleform", "Ampleform Tools", "Ampleform Body Shapes", "Load a Default",
                          "Chest", "Belly and Waist", "Hips and Butt", "Legs", "Arms and Shoulders",
                          "Back and Neck", "Face", "Pose, Physics, Weight", "Ampleform Clothes"}));
}

TEST_F(PagesTest, MainPageHoldsEveryRowInOrder) {
    // A copy of the rows; the positions used below (6 to 10 for the switches, then 11, 13 and 14
    // for the links) count from 0 in the list that follows.
    const std::vector<Row> rows = host.rows_of(kMain);
    expect_rows(
        rows,
        {
            {"Character", RowKind::text_row, "Whose body is shaped now."},
            {"Fat", RowKind::text_row,
             "The weight stage now (14 stages: Low, Medium 1-3, Chubby 1-4, High 1-5, Max)."},
            {"Levels", RowKind::text_row,
             "The game's own fat level and the stages added on top of it."},
            {"Other Character", RowKind::text_row,
             "The one you aren't playing: shown at its own stage when it is around."},
            {"Save", RowKind::text_row,
             "The save slot loaded: stages are kept per slot when the game saves."},
            {"Game Record", RowKind::text_row,
             "The fitness script's own record of each character (found in the background): its "
             "fat level and the change it will make tonight. From High on, a gain is taken as a "
             "stage and the game stays at High."},
            {"Enabled", RowKind::toggle, "Off: the game's own body."},
            {"Stage Names In Fitness App", RowKind::toggle,
             "The Fitness app's Body Fat line and the pause menu's show the stage (e.g. Chubby 2) "
             "instead of the game's level."},
            {"Clothes Fit", RowKind::toggle,
             "Clothes fitted per garment (Clothes page), shoulders and arms further out as the "
             "stage grows (how much: Body Shapes). From Chubby 1 on."},
            {"Belly Physics", RowKind::toggle,
             "The belly swings as the body moves, and the clothes over it too: nothing at the "
             "game's own sizes, more with every stage (how much: Body Shapes). Needs Clothes Fit "
             "on."},
            {"Arms Avoid Hips", RowKind::toggle,
             "Each arm is pushed softly off its own hip, butt and thigh when they come too close. "
             "How close they may come: Body Shapes. Needs Clothes Fit on."},
            {"Body Shapes", RowKind::page_link,
             "Make the body at Max yourself. The stages below grow evenly towards it."},
            {"Clothes Fit Now", RowKind::text_row,
             "How far clothes are moved off the body now (the furthest point), and the shoulder "
             "width added."},
            {"Clothes Now Worn", RowKind::page_link, "A size for each garment, remembered for it."},
            {"Tools", RowKind::page_link,
             "Change the stage by hand, preview stages, reload settings files."},
        });
    // expect_rows has already recorded the failure; this keeps the fixed positions below from
    // reading past the end.
    if (rows.size() != 15)
        return;
    // A link holds the id of its page, not the title, so each one is compared with the page looked
    // up by name.
    EXPECT_EQ(rows[11].target, page("Ampleform Body Shapes").id);
    EXPECT_EQ(rows[13].target, page("Ampleform Clothes").id);
    EXPECT_EQ(rows[14].target, page(kTools).id);

    // The five switches start on and are the only rows marked, in their order.
    std::vector<standin::RowCall> expected_marks;
    // Rows 6 to 10, from Enabled to Arms Avoid Hips.
    for (std::size_t i = 6; i < 11; ++i) {
        EXPECT_EQ(rows[i].initial, 1) << rows[i].label;
        expected_marks.push_back({rows[i].id, 1});
    }
    // These are the marks for the whole host, not just the main page, so a mark on a row of
    // another page, such as Preview, would make the number wrong.
    const auto& marks = host.mark_calls();
    ASSERT_EQ(marks.size(), expected_marks.size());
    for (std::size_t i = 0; i < marks.size(); ++i) {
        EXPECT_EQ(marks[i].row, expected_marks[i].row);
        EXPECT_EQ(marks[i].value, 1);
    }
}

TEST_F(PagesTest, ToolsPageHoldsTheStageToolsInOrder) {
    const std::vector<Row> rows = host.rows_of(kTools);
    expect_rows(rows,
                {
                    {"Gain One Stage", RowKind::button, "One stage up now."},
                    {"Lose One Stage", RowKind::button, "One stage down now."},
                    {"Back to the Game's Level", RowKind::button, "Drops every added stage."},
                    {"Preview", RowKind::toggle,
                     "Show the stage below instead of the real one (nothing is saved)."},
                    {"Preview Stage", RowKind::choice, "The stage shown while Preview is on."},
                    {"Reload Settings Files", RowKind::button,
                     "Reads garments.ini and the bodies (the folders presets and defaults) again, "
                     "after a change by hand."},
                });
    // Same guard as on the main page: rows 3 and 4 are read by position next.
    if (rows.size() != 6)
        return;
    // Preview starts off, and the choice under it starts at its first item, Low.
    EXPECT_EQ(rows[3].initial, 0);
    const Row& choice = rows[4];
    EXPECT_EQ(choice.initial, 0);
    // The order is the stage number: Low is 0, Chubby 1 is 4 and Max is 13. The level plus the
    // extra gives a place in this list.
    EXPECT_EQ(choice.items,
              (std::vector<std::string>{"Low", "Medium 1", "Medium 2", "Medium 3", "Chubby 1",
                                        "Chubby 2", "Chubby 3", "Chubby 4", "High 1", "High 2",
                                        "High 3", "High 4", "High 5", "Max"}));
    // Frames run between taking the row and checking it, so items that the plug-in kept for the
    // start alone would show as changed.
    host.run_frames(3, kFrame);
    EXPECT_TRUE(standin::Host::items_unchanged(choice)) << "the items stay valid";
}

TEST_F(PagesTest, StateRowsWithNothingKnownYet) {
    // With nobody played the rows take Lucia's side, which is why the other character below is
    // Jason.
    EXPECT_EQ(text(kMain, "Character"), "not Jason or Lucia");
    EXPECT_EQ(text(kMain, "Fat"), "waiting for the game's level (load a save)");
    // The extra is shown even while the level is unknown, and starts at zero.
    EXPECT_EQ(text(kMain, "Levels"), "vanilla ?, extra +0");
    EXPECT_EQ(text(kMain, "Other Character"), "Jason: level not known");
    EXPECT_EQ(text(kMain, "Save"), "none loaded yet");
    EXPECT_EQ(text(kMain, "Game Record"), "Lucia: not found, Jason: not found");
    EXPECT_EQ(text(kMain, "Clothes Fit Now"), "none at this stage");
    host.flip(kMain, "Clothes Fit", false);
    // Being switched off has its own text, apart from "none at this stage", which means the fit is
    // on with nothing to move.
    EXPECT_EQ(text(kMain, "Clothes Fit Now"), "switched off");
}

TEST_F(PagesTest, TextIsCutAtTheHostsCapacity) {
    // The capacity counts the closing zero: 1 leaves an empty text, 8 leaves "waiting", and 20
    // leaves 19 characters, "waiting for the gam".
    for (unsigned capacity : {1u, 8u, 20u}) {
        const auto drawn = host.draw_text(kMain, "Fat", capacity);
        ASSERT_TRUE(drawn.has_value());
        EXPECT_EQ(drawn->text, std::string("waiting for the game's level").substr(0, capacity - 1));
        EXPECT_TRUE(drawn->terminated);
        EXPECT_FALSE(drawn->overrun);
    }
    // Tested apart from the loop because there is no room even for the closing zero, and capacity
    // - 1 would wrap round for an unsigned 0.
    const auto nothing = host.draw_text(kMain, "Fat", 0);
    ASSERT_TRUE(nothing.has_value());
    EXPECT_FALSE(nothing->overrun) << "a buffer of no capacity is left alone";
}

TEST_F(PagesTest, StageButtonsNeedTheGamesLevel) {
    // The press itself is accepted; the refusal comes as a notice, one for each press, and the
    // extra stays at zero.
    EXPECT_TRUE(host.press(kTools, "Gain One Stage"));
    EXPECT_TRUE(host.press(kTools, "Lose One Stage"));
    EXPECT_EQ(host.notices(), (std::vector<std::string>{"The game's fat level isn't known yet",
                                                        "The game's fat level isn't known yet"}));
    EXPECT_EQ(text(kMain, "Levels"), "vanilla ?, extra +0");
}

TEST_F(PagesTest, PreviewStageIsClampedAndTheFatRowKeepsTheRealStage) {
    EXPECT_TRUE(host.flip(kTools, "Preview", true));
    // There are 14 stages, numbered 0 to 13, so 20 comes back as 13 and -3 as 0, while 5 is in
    // range and stays.
    EXPECT_EQ(host.pick(kTools, "Preview Stage", 20), 13);
    EXPECT_EQ(host.pick(kTools, "Preview Stage", -3), 0);
    EXPECT_EQ(host.pick(kTools, "Preview Stage", 5), 5);
    // Preview is on and a stage is picked, yet this row must go on telling the real state, here
    // that no level is known.
    EXPECT_EQ(text(kMain, "Fat"), "waiting for the game's level (load a save)");
}

TEST_F(PagesTest, ReloadSettingsFilesTellsTheUser) {
    EXPECT_TRUE(host.press(kTools, "Reload Settings Files"));
    EXPECT_EQ(host.notices(), std::vector<std::string>{"Ampleform: settings files reloaded"});
}

class KnownLevelsTest : public PluginTest {
  protected:
    void SetUp() override {
        // Must come before start(), so that the levels are there when the plug-in reads its saved
        // state.
        data.write("state.ini", "lucia.vanilla=2\r\nlucia.extra=1\r\n");
        start();
    }
};

TEST_F(KnownLevelsTest, ToolsActOnLuciaWhileNobodyIsPlayed) {
    // High is 2 and the extra 1, so the stage is 3, Medium 3 in the list of stages.
    EXPECT_EQ(text(kMain, "Fat"), "Medium 3");
    EXPECT_EQ(text(kMain, "Levels"), "vanilla High, extra +1");
    EXPECT_EQ(text(kMain, "Other Character"), "Jason: level not known");

    host.press(kTools, "Gain One Stage");
    EXPECT_EQ(text(kMain, "Fat"), "Chubby 1");
    // The gain before this made the extra 2, so three losses take it to -1: the extra may go below
    // zero, and 2 - 1 gives Medium 1.
    for (int i = 0; i < 3; ++i)
        host.press(kTools, "Lose One Stage");
    EXPECT_EQ(text(kMain, "Levels"), "vanilla High, extra -1");
    EXPECT_EQ(text(kMain, "Fat"), "Medium 1");
    host.press(kTools, "Back to the Game's Level");
    EXPECT_EQ(text(kMain, "Levels"), "vanilla High, extra +0");
    // The level is known here, so none of the presses may bring up the notice that
    // StageButtonsNeedTheGamesLevel expects.
    EXPECT_TRUE(host.notices().empty());
}

using PlayedPagesTest = GameTest;

TEST_F(PlayedPagesTest, WithJasonPlayedTheOtherCharacterIsLuciaWhateverIsKnownOfHer) {
    data.write("state.ini", "jason.vanilla=1\r\njason.extra=2\r\n");
    // The ped's level matches the saved one, Medium, so the stage is 1 + 2 = 3.
    game.set_played(add_character_ped(standin::kJason, kMedium));
    start();
    frames(1);
    EXPECT_EQ(text(kMain, "Character"), "Jason");
    EXPECT_EQ(text(kMain, "Fat"), "Medium 3");
    EXPECT_EQ(text(kMain, "Other Character"), "Lucia: level not known");

    stop();
    // Written between stop() and start(), so the second run begins with a level for Lucia: 2 + 9 =
    // 11, which is High 4.
    data.write("state.ini", "jason.vanilla=1\r\nlucia.vanilla=2\r\nlucia.extra=9\r\n");
    start();
    frames(1);
    EXPECT_EQ(text(kMain, "Other Character"), "Lucia: High 4");
}

} // namespace
} // namespace ampleform::testing
