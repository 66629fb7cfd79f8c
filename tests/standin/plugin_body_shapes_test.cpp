// The Body Shapes pages as the user works with them in the host's menu, on the
// played character's body in the stand-in game.
#include "plugin_game_fixture.h"

#include <algorithm>
#include <filesystem>

namespace ampleform::testing {
namespace {

using standin::Row;
using standin::RowKind;

// Drives the menu rows the way a user would and checks the result in four places: the rows, the
// body values in the game, the log and the preset files. Reading a page's "Body Shown" text stands
// for drawing that page, which opens the editor; frames without such a reading let it close. While
// it is open the body is held at Max, and a change is saved on closing or after five seconds. The
// pages get their rows in the first frame, so tests run one before they look for a slider, and
// they draw a page before moving anything on it.
constexpr const char* kEditor = "Ampleform Body Shapes";
constexpr const char* kLoadDefault = "Load a Default";
constexpr const char* kChest = "Chest";
constexpr const char* kBelly = "Belly and Waist";
constexpr const char* kHips = "Hips and Butt";
constexpr const char* kArms = "Arms and Shoulders";
constexpr const char* kFace = "Face";
constexpr const char* kPose = "Pose, Physics, Weight";
// The order matters twice: it is the order of the links on the editor page, and the first six
// entries are the ones counted as body slider pages.
constexpr const char* kGroups[] = {kChest, kBelly,          kHips, "Legs",
                                   kArms,  "Back and Neck", kFace, kPose};

constexpr const char* kOpenedLucia = "editor: Lucia's body opened";
constexpr const char* kClosedLucia = "editor: Lucia's body closed";
constexpr const char* kSavedLucia = "Lucia's body saved";
constexpr const char* kLuciaAtMax = "Lucia at 14 - Max";

class BodyShapesTest : public GameTest {
  protected:
    // Jason with his body at Max, played from here on.
    void play_jason() {
        // His preset is written here, so this has to come before start(), where the plug-in reads
        // its files.
        data.write("presets/jason_14.ini", "jason.body.belly_fat=50\r\n");
        jason = add_character_ped(standin::kJason, kHigh);
        game.set_played(jason);
    }

    // Not a plain getter: asking for this text is what the plug-in takes as the page being on
    // screen, so a call can open the editor.
    std::string shown(const char* page = kEditor) { return text(page, "Body Shown"); }

    // Frames with the page on screen: the host draws its rows before each.
    void frames_on(const char* page, int count) {
        // Use this instead of frames() to keep the editor open, since a run of frames without
        // drawing closes it.
        for (int i = 0; i < count; ++i) {
            shown(page);
            frames(1);
        }
    }

    bool move(const char* page, const char* label, int value) {
        return host.move_int_slider(page, label, value);
    }

    Row row(const char* page, const char* label) {
        // A missing row is recorded as a failure and replaced by an empty one, so the checks that
        // follow fail plainly instead of reading an empty optional.
        const auto found = host.find_row(page, label);
        EXPECT_TRUE(found.has_value()) << page << " > " << label;
        return found.value_or(Row{});
    }

    // Load a Default, Undo Changes and the eight group links.
    std::vector<Row> switchable_rows() {
        // Leaves out the first row, "Body Shown", which is text and can't be switched. The check
        // for an empty page keeps begin() + 1 from stepping past the end.
        std::vector<Row> rows = host.rows_of(kEditor);
        return rows.empty() ? rows : std::vector<Row>(rows.begin() + 1, rows.end());
    }

    standin::PedId jason = standin::kNoPed;
};

struct Offered {
    const char* page;
    const char* label;
    bool jason, lucia;
};

// The body sliders the character is offered, and those it is not.
void expect_sliders_of(Character character, const standin::Host& host) {
    const char* who = character == Character::jason ? "Jason" : "Lucia";
    // Each character has two sliders here that the other lacks, and the last row of each line pair
    // is common to both. Presence and absence are both checked.
    static constexpr Offered kOffered[] = {
        {kChest, "Breast Roundness", false, true}, {kChest, "Cleavage", true, false},
        {kHips, "Hip Width", false, true},         {kArms, "Biceps", true, false},
        {kChest, "Chest Fat", true, true},         {kArms, "Triceps", true, true},
    };
    for (const Offered& offered : kOffered)
        EXPECT_EQ(host.find_row(offered.page, offered.label).has_value(),
                  character == Character::jason ? offered.jason : offered.lucia)
            << who << ": " << offered.page << " > " << offered.label;
    int body_sliders = 0;
    // Stops before Face and Pose, whose sliders aren't body sliders. Both characters must reach
    // the same total although their sets differ.
    for (int group = 0; group < 6; ++group)
        for (const Row& row : host.rows_of(kGroups[group]))
            body_sliders += row.kind == RowKind::int_slider;
    EXPECT_EQ(body_sliders, 34) << who;
}

TEST_F(BodyShapesTest, EditorPageLinksEveryPageAndSwitchesOnForAPlayedBody) {
    start_with_lucia_at_high(0);
    const std::vector<Row> rows = host.rows_of(kEditor);
    // Eleven rows: the body shown, Load a Default, Undo Changes and the eight group links, which
    // therefore start at index 3.
    ASSERT_EQ(rows.size(), 11u);
    EXPECT_EQ(rows[0].label, "Body Shown");
    EXPECT_EQ(rows[0].kind, RowKind::text_row);
    EXPECT_EQ(rows[0].tip, "While you are here, the character you play has the body at Max, "
                           "whatever the stage. It is saved when you go back.");
    EXPECT_EQ(rows[1].label, kLoadDefault);
    EXPECT_EQ(rows[1].tip, "Start from one of the ready-made bodies.");
    EXPECT_EQ(rows[1].target, host.find_page(kLoadDefault)->id);
    EXPECT_EQ(rows[2].label, "Undo Changes");
    EXPECT_EQ(rows[2].kind, RowKind::button);
    EXPECT_EQ(rows[2].tip, "Back to how this body was when you opened this page.");
    for (std::size_t group = 0; group < std::size(kGroups); ++group) {
        const Row& link = rows[3 + group];
        EXPECT_EQ(link.label, kGroups[group]);
        EXPECT_EQ(link.kind, RowKind::page_link);
        EXPECT_EQ(link.tip, "");
        EXPECT_EQ(link.target, host.find_page(kGroups[group])->id);
    }
    // The editor page has its rows from the start, but the group pages depend on who is played and
    // are filled only once a frame has run.
    EXPECT_TRUE(host.rows_of(kChest).empty()) << "rows come with the first frame";

    frames(1);
    for (const Row& switchable : switchable_rows())
        EXPECT_TRUE(switchable.enabled) << switchable.label;
    for (const char* page : kGroups) {
        const std::vector<Row> group_rows = host.rows_of(page);
        ASSERT_FALSE(group_rows.empty()) << page;
        EXPECT_EQ(group_rows[0].label, "Body Shown");
        EXPECT_EQ(group_rows[0].tip, "The body you are changing. It is saved when you go back.");
    }
}

TEST_F(BodyShapesTest, BodySlidersRunFromTheCharactersLowestValueTo200) {
    start_with_lucia_at_high(0);
    frames(1);
    const Row chest_fat = row(kChest, "Chest Fat");
    EXPECT_EQ(chest_fat.kind, RowKind::int_slider);
    EXPECT_EQ(chest_fat.tip, "0: the character's own size.");
    EXPECT_EQ(chest_fat.min, -100);
    EXPECT_EQ(chest_fat.max, 200);
    EXPECT_EQ(chest_fat.step, 1);
    EXPECT_EQ(chest_fat.format, "%d%%");
    EXPECT_EQ(chest_fat.initial, 0);
    const Row chest_muscle = row(kChest, "Chest Muscle");
    // The lowest value differs by slider and by character: Chest Muscle stops at -50 for Lucia
    // here and at -58 for Jason in the switching test.
    EXPECT_EQ(chest_muscle.tip, "On top of the muscle the character has now. 0: none added.");
    EXPECT_EQ(chest_muscle.min, -50);
    EXPECT_EQ(row(kHips, "Butt Muscle").min, -53);
}

TEST_F(BodyShapesTest, FaceAndPosePagesHoldTheirSettings) {
    // The integer flag chooses which set of Row members is compared, since whole-number and
    // fractional sliders keep their limits, step and initial value in separate fields.
    struct Expected {
        const char* page;
        const char* label;
        bool integer;
        float min, max, step;
        const char* format;
        const char* tip;
    };
    const Expected expected[] = {
        {kFace, "Cheeks", true, 0, 200, 1, "%d%%", "Fuller cheeks."},
        {kFace, "Jowls", true, 0, 200, 1, "%d%%", "Fuller along the jaw."},
        {kFace, "Double Chin", true, 0, 200, 1, "%d%%", "Below the chin."},
        {kPose, "Shoulder Width", false, 0, 10, 0.25f, "%.2f cm",
         "Each shoulder further out. Needs Clothes Fit on."},
        {kPose, "Arms Out", false, 0, 30, 0.5f, "%.1f deg",
         "How much further than usual the arms hang away from the body, at least. Needs Clothes "
         "Fit on."},
        {kPose, "Arm Gap With Muscle", true, -11, 15, 1, "%d cm",
         "Room kept between an arm and the hip, butt and thigh, at Muscle Medium or higher. 0: "
         "they touch. Below 0: it may sink in. -11: never pushed."},
        {kPose, "Arm Gap Without Muscle", true, -11, 15, 1, "%d cm",
         "The same at Muscle Low. -11: never pushed. Both need Arms Avoid Hips on."},
        {kPose, "Belly Swing", true, 0, 200, 1, "%d%%",
         "How far the belly swings. Needs Clothes Fit and Belly Physics on."},
        {kPose, "Belly Softness", true, 0, 100, 1, "%d%%", "Higher: slower and softer."},
        {kPose, "Belly Settling", true, 0, 100, 1, "%d%%", "Higher: it swings on for longer."},
        {kPose, "Weight", true, 0, 600, 1, "%d lb",
         "The weight the pause menu shows, in pounds. 0: the game's own number."},
    };
    start_with_lucia_at_high(0);
    frames(1);
    std::vector<std::string> labels;
    for (const char* group : {kFace, kPose})
        for (const Row& found : host.rows_of(group))
            labels.push_back(found.label);
    std::vector<std::string> expected_labels;
    const char* page = nullptr;
    for (const Expected& e : expected) {
        // Compares pointers, not text, which works because the entries of a page share one
        // constant and stand together. Each change of page adds its leading text row, so the
        // eleven sliders give thirteen labels.
        if (e.page != page)
            expected_labels.push_back("Body Shown");
        page = e.page;
        expected_labels.push_back(e.label);
    }
    EXPECT_EQ(labels, expected_labels);
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.label);
        const Row slider = row(e.page, e.label);
        EXPECT_EQ(slider.tip, e.tip);
        EXPECT_EQ(slider.format, e.format);
        if (e.integer) {
            EXPECT_EQ(slider.kind, RowKind::int_slider);
            EXPECT_EQ(slider.min, e.min);
            EXPECT_EQ(slider.max, e.max);
            EXPECT_EQ(slider.step, e.step);
            // The initial value is 0 even for the arm gaps, whose range starts at -11.
            EXPECT_EQ(slider.initial, 0);
        } else {
            EXPECT_EQ(slider.kind, RowKind::float_slider);
            EXPECT_EQ(slider.min_float, e.min);
            EXPECT_EQ(slider.max_float, e.max);
            EXPECT_EQ(slider.step_float, e.step);
            EXPECT_EQ(slider.initial_float, 0);
        }
    }
}

TEST_F(BodyShapesTest, TheEditorOpensWhenDrawnAndClosesOnceItsPagesAreGone) {
    struct Visit {
        int menu_state;
        int frames_still_open; // of 0.25 s each
    };
    // With menu state 0 the editor survives one undrawn frame and closes in the second, at 0.5 s.
    // With state 1 it survives four and closes in the fifth, at 1.25 s.
    const Visit visits[] = {{0, 1}, {1, 4}};
    start_with_lucia_at_high(0);
    frames(1);
    int visits_so_far = 0;
    for (const Visit& visit : visits) {
        SCOPED_TRACE(visit.menu_state);
        host.set_menu_state(visit.menu_state);
        EXPECT_EQ(shown(), kLuciaAtMax);
        // A second page drawn in the same visit must not open the editor again, which the count
        // below confirms.
        EXPECT_EQ(shown(kArms), kLuciaAtMax);
        // Raised before the comparison, so on the first visit one opening is expected. The
        // closings then stay one behind, at 0, until the last frame brings them level.
        EXPECT_EQ(count_logged(kOpenedLucia), ++visits_so_far) << "once per visit";
        frames(visit.frames_still_open);
        EXPECT_EQ(count_logged(kClosedLucia), visits_so_far - 1);
        frames(1);
        EXPECT_EQ(count_logged(kClosedLucia), visits_so_far);
    }
    EXPECT_FALSE(logged(kSavedLucia)) << "a visit without a change saves nothing";
}

TEST_F(BodyShapesTest, WhileOpenTheBodyIsAtMaxAndOnClosingItsStageComesBack) {
    start_with_lucia_at_high(0);
    frames(2);
    EXPECT_NEAR(body(kBellyFat), 0.3f, 1e-5) << "the game's own High body";
    frames_on(kEditor, 2);
    // The slider's percentage is added to 0.4: at 80 the belly fat is 0.4 + 0.8 = 1.2, and at 100
    // below it is 1.4. The character's stage, High with nothing added, would give 0.3.
    EXPECT_NEAR(body(kBellyFat), 0.4f + 0.8f, 1e-5);
    EXPECT_TRUE(move(kBelly, "Belly Fat", 100));
    frames_on(kBelly, 1);
    EXPECT_NEAR(body(kBellyFat), 0.4f + 1.0f, 1e-5);

    // Nothing is drawn in these two frames, so the editor closes, saves the moved slider and gives
    // the body back to its stage.
    frames(2);
    EXPECT_TRUE(logged(kClosedLucia));
    EXPECT_TRUE(logged(kSavedLucia));
    EXPECT_NE(data.read("presets/lucia_14.ini").find("\r\nlucia.body.belly_fat=100\r\n"),
              std::string::npos);
    EXPECT_NEAR(body(kBellyFat), 0.3f, 1e-5);
}

TEST_F(BodyShapesTest, AChangeIsSavedFiveSecondsAfterTheFirstMoveWhileMovesGoOn) {
    start_with_lucia_at_high(0);
    frames(1);
    const std::string before = data.read("presets/lucia_14.ini");
    shown(kBelly);
    // This move starts the five seconds. The later ones must not start them afresh, or a user who
    // keeps dragging would never get a save.
    move(kBelly, "Belly Fat", 81);
    // Nineteen frames of 0.25 s make 4.75 s, just short of the save, and the last move leaves the
    // slider at 82 + 18 = 100. The frame after the loop completes the five seconds.
    for (int i = 0; i < 19; ++i) {
        move(kBelly, "Belly Fat", 82 + i);
        frames_on(kBelly, 1);
    }
    // Still the text read before the first move, so nothing was written early.
    EXPECT_EQ(data.read("presets/lucia_14.ini"), before);
    frames_on(kBelly, 1);
    EXPECT_EQ(count_logged(kSavedLucia), 1);
    EXPECT_NE(data.read("presets/lucia_14.ini").find("\r\nlucia.body.belly_fat=100\r\n"),
              std::string::npos);
    EXPECT_FALSE(logged(kClosedLucia)) << "the editor stays open";
}

TEST_F(BodyShapesTest, ArmGapWithMuscleMovedFromNeverPushedLeavesTheOtherGapThere) {
    start_with_lucia_at_high(0);
    frames(1);
    // Opening the editor moves the sliders to the body's own values. Before that they stand at
    // their initial 0, not at -11.
    EXPECT_EQ(shown(kPose), kLuciaAtMax);
    EXPECT_EQ(row(kPose, "Arm Gap With Muscle").value, -11);
    EXPECT_TRUE(move(kPose, "Arm Gap With Muscle", 5));
    EXPECT_EQ(row(kPose, "Arm Gap Without Muscle").value, -11);
    frames(2);
    // Both gaps are written, so the one that wasn't touched must come out as -11 and not take over
    // the 5.
    EXPECT_NE(data.read("presets/lucia_14.ini")
                  .find("\r\nlucia.fit.arm_gap=5\r\nlucia.fit.arm_gap_no_muscle=-11\r\n"),
              std::string::npos);
}

TEST_F(BodyShapesTest, TheHostEchoingTheRowsMovedToTheBodyIsNoChange) {
    start_with_lucia_at_high(0);
    frames(1);
    const std::string before = data.read("presets/lucia_14.ini");
    // Switched on before the page is drawn, because it is the opening that sets the rows and so
    // sets off the echoes.
    host.set_echo_value_sets(true);
    shown(kBelly);
    EXPECT_EQ(row(kBelly, "Belly Fat").value, 80);
    EXPECT_EQ(row(kPose, "Belly Softness").value, 50);
    frames(2);
    EXPECT_TRUE(logged(kClosedLucia));
    EXPECT_FALSE(logged(kSavedLucia));
    // Even a save with equal values could rewrite the text, so the file is compared whole.
    EXPECT_EQ(data.read("presets/lucia_14.ini"), before);
}

TEST_F(BodyShapesTest, UndoAfterLoadADefaultBringsBackTheBodyAsOpened) {
    // The defaults have to be there before the start for the page to list them.
    std::filesystem::create_directory(data.path() / "defaults");
    data.write("defaults/lucia_apple.ini", "lucia.body.belly_fat=40\r\n");
    data.write("defaults/round.ini", "name=Round One\r\nlucia.body.belly_fat=30\r\n");
    data.write("defaults/lucia_big_belly.ini", "lucia.body.belly_fat=150\r\n");
    data.write("defaults/jason_only.ini", "jason.body.belly_fat=10\r\n");
    start_with_lucia_at_high(0);
    frames(1);

    std::vector<std::string> buttons;
    const std::vector<Row> rows = host.rows_of(kLoadDefault);
    // One text row and three buttons: the file with only Jason's values isn't offered to Lucia.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].label, "Body Shown");
    EXPECT_EQ(rows[0].tip, "Loading one replaces every slider. Undo Changes takes it back.");
    for (std::size_t i = 1; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].kind, RowKind::button);
        EXPECT_EQ(rows[i].tip, "Makes this the body at Max.");
        buttons.push_back(rows[i].label);
    }
    // Sorted because the test makes no demand on the order in which the files are listed.
    std::sort(buttons.begin(), buttons.end());
    // Without a name line the label comes from the file name: lucia_big_belly loses its prefix and
    // becomes "Big Belly". A name line goes first, so round.ini shows as "Round One".
    EXPECT_EQ(buttons, (std::vector<std::string>{"Apple", "Big Belly", "Round One"}));

    shown(kLoadDefault);
    // Moved away from 80 before the default is loaded, so that Undo can be told apart from a step
    // back to the state just before loading, which would give 100.
    move(kBelly, "Belly Fat", 100);
    EXPECT_TRUE(host.press(kLoadDefault, "Round One"));
    EXPECT_EQ(host.notices().back(), "Round One loaded");
    // The slider follows at the press itself, while the body takes the new value in the next
    // frame.
    EXPECT_EQ(row(kBelly, "Belly Fat").value, 30);
    frames_on(kLoadDefault, 1);
    EXPECT_NEAR(body(kBellyFat), 0.4f + 0.3f, 1e-5);

    EXPECT_TRUE(host.press(kEditor, "Undo Changes"));
    EXPECT_EQ(host.notices().back(), "Back to how it was when you opened it");
    EXPECT_EQ(row(kBelly, "Belly Fat").value, 80);
    frames_on(kEditor, 1);
    EXPECT_NEAR(body(kBellyFat), 0.4f + 0.8f, 1e-5);
}

TEST_F(BodyShapesTest, SwitchingCharacterClosesTheEditorSavingAndRebuildsThePages) {
    play_lucia(kHigh, 0);
    // Comes after Lucia and before the start, so Jason is the one played when the pages are first
    // built.
    play_jason();
    start();
    frames(1);
    expect_sliders_of(Character::jason, host);
    EXPECT_EQ(row(kChest, "Chest Muscle").min, -58);
    EXPECT_EQ(shown(kBelly), "Jason at 14 - Max");
    EXPECT_TRUE(move(kBelly, "Belly Fat", 60));

    game.set_played(lucia);
    // One frame is enough here: a switch of character closes the editor at once, without waiting
    // for the page to go undrawn.
    frames(1);
    EXPECT_TRUE(logged("editor: Jason's body closed"));
    EXPECT_TRUE(logged("Jason's body saved"));
    // The save goes to the file of the character whose body was open, although Lucia is already
    // the one played.
    EXPECT_NE(data.read("presets/jason_14.ini").find("\r\njason.body.belly_fat=60\r\n"),
              std::string::npos);
    // The rebuild happens in the same frame as the closing, so her sliders and limits are already
    // in place.
    expect_sliders_of(Character::lucia, host);
    EXPECT_EQ(row(kChest, "Chest Muscle").min, -50);
    EXPECT_EQ(shown(kBelly), kLuciaAtMax);
}

// A host that draws its menu on a thread of its own holds its menu lock while
// it calls the rows and takes it again in every operation: the character
// switching while a Body Shapes page is drawn rebuilds the pages, and neither
// side ever waits on the other.
TEST_F(BodyShapesTest, SwitchingCharacterWhileTheHostDrawsThePageOnItsOwnThreadGoesOn) {
    play_lucia(kHigh, 0);
    play_jason();
    start();
    frames(1);
    host.start_drawing(kBelly);
    for (int round = 0; round < 6; ++round) {
        // Even rounds switch to Lucia and odd ones to Jason, so six rounds leave Jason three times
        // and end with him played.
        game.set_played(round % 2 == 0 ? lucia : jason);
        const int drawn = host.draws();
        // Waits for two more draws, since one may have been under way when the character changed.
        // The limit of 2000 short sleeps lets a blocked drawing thread show up as a failure
        // instead of hanging the test.
        for (int wait = 0; wait < 2000 && host.draws() < drawn + 2; ++wait)
            Sleep(1);
        frames(1);
    }
    // The drawing thread is stopped before the counts and rows are read, so nothing changes under
    // the checks.
    host.stop_drawing();
    EXPECT_EQ(host.stuck_calls(), 0);
    EXPECT_GE(count_logged("editor: Jason's body closed"), 3);
    EXPECT_GE(count_logged(kClosedLucia), 2);
    expect_sliders_of(Character::jason, host);
    EXPECT_EQ(shown(kBelly), "Jason at 14 - Max");
    EXPECT_EQ(row(kBelly, "Belly Fat").value, 50) << "the rows show his body";
}

TEST_F(BodyShapesTest, WithNobodyPlayedThePagesAreEmptyAndTheRowsOff) {
    start();
    frames(1);
    for (const char* page : kGroups)
        EXPECT_TRUE(host.rows_of(page).empty()) << page;
    EXPECT_TRUE(host.rows_of(kLoadDefault).empty());
    const std::vector<Row> switchable = switchable_rows();
    // The eleven rows of the editor page without its text row: they stay listed but are switched
    // off.
    EXPECT_EQ(switchable.size(), 10u);
    for (const Row& off : switchable)
        EXPECT_FALSE(off.enabled) << off.label;
    EXPECT_EQ(shown(), "play as Jason or Lucia");
    // A press on a switched-off button is refused, so there is no undo without an open body.
    EXPECT_FALSE(host.press(kEditor, "Undo Changes"));
}

TEST_F(BodyShapesTest, WithoutABodyAtMaxTheRowsAreBuiltButNothingOpens) {
    // Has to go before the start. With no preset the plug-in turns to the default file, finds that
    // missing too and is left with no body at Max.
    std::filesystem::remove(data.path() / "presets" / "lucia_14.ini");
    start_with_lucia_at_high(0);
    frames(1);
    EXPECT_TRUE(logged("shape file missing: defaults\\lucia_apple.ini"));
    for (const Row& off : switchable_rows())
        EXPECT_FALSE(off.enabled) << off.label;
    EXPECT_EQ(shown(kBelly), "none: defaults missing");
    // The slider can be moved, but with no body to open the move has nothing to change: the next
    // frames neither open nor save, and the game's 0.3 stays.
    EXPECT_TRUE(move(kBelly, "Belly Fat", 90)) << "the slider is there";
    frames(2);
    EXPECT_FALSE(logged(kOpenedLucia));
    EXPECT_FALSE(logged(kSavedLucia));
    EXPECT_NEAR(body(kBellyFat), 0.3f, 1e-5);
}

TEST_F(BodyShapesTest, AFailedSaveIsLoggedOnceAndTheEditorStaysAsItIs) {
    std::filesystem::remove_all(data.path() / "presets");
    // A file of that name keeps the folder from being created, so each attempt to save fails.
    data.write("presets", "a file where the folder should be");
    // With the presets folder gone, the body at Max comes from this file, which lets the editor
    // open all the same.
    data.write("lucia_fat_max.ini", "lucia.body.belly_fat=80\r\n");
    start_with_lucia_at_high(0);
    frames(1);
    shown(kBelly);
    move(kBelly, "Belly Fat", 100);
    // Forty frames are ten seconds, twice the saving delay, so a message for each new attempt
    // would show up as a second line.
    frames_on(kBelly, 40);
    EXPECT_EQ(count_logged("Lucia's body could not be saved"), 1);
    EXPECT_FALSE(logged(kClosedLucia));
    EXPECT_EQ(shown(kBelly), kLuciaAtMax);
    // The unsaved value stays on the slider and on the body, so a failed save costs the user
    // nothing while the page is open.
    EXPECT_EQ(row(kBelly, "Belly Fat").value, 100);
    EXPECT_NEAR(body(kBellyFat), 0.4f + 1.0f, 1e-5);
}

TEST_F(BodyShapesTest, ReloadSettingsFilesClosesTheEditorAndRebuildsThePages) {
    start_with_lucia_at_high(0);
    frames(1);
    shown(kBelly);
    move(kBelly, "Belly Fat", 90);
    // The closing and the save happen within the press, before the files are read again. In any
    // other order the old file would replace the 90 just set.
    EXPECT_TRUE(host.press(kTools, "Reload Settings Files"));
    const std::vector<std::string> lines = host.log_texts();
    // No frame has run since the press, so the last four lines are its own work, and their order
    // is part of the check.
    const std::vector<std::string> last(lines.end() - 4, lines.end());
    // The log gives -1000 for a gap that is never pushed, which the slider shows as -11.
    EXPECT_EQ(last,
              (std::vector<std::string>{
                  kClosedLucia, kSavedLucia, "shape file missing: defaults\\jason_default.ini",
                  "Lucia's body at Max, own: shoulder width 0.00 cm, arms out 0.0 deg, arm "
                  "gap -1000 / -1000, belly physics 0%, weight 0 lb"}));

    const std::size_t cleared = host.cleared_pages().size();
    frames(1);
    EXPECT_EQ(host.cleared_pages().size(), cleared + 9) << "the group pages and Load a Default";
    // A rebuilt slider starts at its initial 0. It takes the body's value when the page is next
    // drawn, which also opens the editor for the second time.
    EXPECT_EQ(row(kBelly, "Belly Fat").value, 0);
    EXPECT_EQ(shown(kBelly), kLuciaAtMax);
    EXPECT_EQ(count_logged(kOpenedLucia), 2);
    EXPECT_EQ(row(kBelly, "Belly Fat").value, 90) << "the reloaded body";
}

// The host names its data folder in the system's ANSI code page, the text
// fopen takes: "\x80" is the euro sign and "\xF6" o with two dots in
// Windows-1252.
TEST_F(BodyShapesTest, ADataFolderAndABodyNamedBeyondAsciiAreListedSavedAndLoadedAgain) {
    const std::string games = data.file("Spiele \x80");
    // The narrow Windows call reads the name in the same code page as the host's folder text, so
    // the test and the plug-in mean the same folder.
    ASSERT_TRUE(CreateDirectoryA(games.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA(data.file("Spiele \x80\\defaults").c_str(), nullptr));
    data.write("Spiele \x80\\defaults\\lucia_sch\xF6ne.ini", "lucia.body.belly_fat=120\r\n");
    data.write("Spiele \x80\\defaults\\lucia_apple.ini", "lucia.body.belly_fat=40\r\n");
    // Set before the start, when the plug-in looks for its files, and with the closing backslash
    // added.
    host.set_data_folder(games + "\\");
    play_lucia(kHigh, 0);
    start();
    frames(1);
    std::vector<std::string> buttons;
    for (const Row& button : host.rows_of(kLoadDefault))
        if (button.kind == RowKind::button)
            buttons.push_back(button.label);
    std::sort(buttons.begin(), buttons.end());
    // Only the prefix and the first letter are changed. The byte beyond ASCII must reach the label
    // as it is, or the press below wouldn't find its button.
    EXPECT_EQ(buttons, (std::vector<std::string>{"Apple", "Sch\xF6ne"}));

    shown(kLoadDefault);
    EXPECT_TRUE(host.press(kLoadDefault, "Sch\xF6ne"));
    // Loading a default counts as a change, so the closing after two undrawn frames saves it as
    // Lucia's own body.
    frames(2);
    EXPECT_TRUE(logged(kClosedLucia));
    EXPECT_TRUE(logged(kSavedLucia));

    // The restart drops what the plug-in holds in memory, so the 120 read at the end can only come
    // from the saved file in that folder.
    stop();
    start();
    EXPECT_TRUE(logged("Lucia's body at Max, own: shoulder width 0.00 cm, arms out 0.0 deg, arm "
                       "gap -1000 / -1000, belly physics 0%, weight 0 lb"));
    frames(1);
    shown(kBelly);
    EXPECT_EQ(row(kBelly, "Belly Fat").value, 120) << "the body saved before the restart";
}

} // namespace
} // namespace ampleform::testing
