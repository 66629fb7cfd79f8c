/*
 * Checks the editor for a character's body at Max: when it opens, what its rows show, and how a
 * moved slider reaches the shape, the body at Max and the saved file. Most calls open the editor
 * by themselves if the played character, the built pages and the body allow it. A change takes
 * effect at once and is saved later by the clock or on closing. Row callbacks and the closing code
 * share one lock, so the last tests check that host calls are made outside it and that teardown
 * does not wait on it forever.
 */
#include "shapes/bodies.h"
#include "shapes/body_shapes_editor.h"
#include "shapes/rows_refresh.h"
#include "shapes/stage_weights.h"
#include "support/fresh_bodies.h"
#include "support/recording_host.h"
#include "support/temp_folder.h"

#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <limits>
#include <thread>

namespace ampleform {
namespace {

using ValueSet = testing::RecordingHost::ValueSet;

// The slider rows the tests give the editor, by their index in its list.
enum Slider : std::size_t { belly_fat, arm_gap, arm_gap_no_muscle, shoulder_w, belly_soft, weight };

// The body in place before most tests. Undo has to come back to exactly this.
const BodyShape kOpenedBody = {{"body.belly_fat", 80}};

// The order must match the Slider enum, whose values are used as indexes into this list. The
// number is the row id that the host is given, and the flag says whether the row shows whole
// numbers; shoulder width alone does not.
const std::vector<EditorSliderRow> kSliderRows = {
    {"body.belly_fat", 101, true},        {"fit.arm_gap", 102, true},
    {"fit.arm_gap_no_muscle", 103, true}, {"fit.shoulder_w", 104, false},
    {"physics.belly_soft", 105, true},    {"stats.weight", 106, true}};

class BodyShapeEditing : public ::testing::Test {
  protected:
    // Gives the editor its rows and two defaults, so load_default takes 0 for Apple and 1 for
    // Round One, while 2 is past the end.
    BodyShapeEditing() {
        editor.take_rows(kSliderRows,
                         {{"Apple", {{"body.belly_fat", 40}}},
                          {"Round One", {{"body.belly_fat", 30}, {"stats.weight", 200}}}});
        arrange(Character::lucia, Character::lucia, kOpenedBody);
    }

    // The pages built for one character while another (or none) is played.
    void arrange(std::optional<Character> character, Character played,
                 const BodyShape& lucia_body) {
        // Set directly and not through close(), which would log a line and save what is pending.
        // The loops below use arrange() to start again from a closed editor.
        stages.editor_open.store(false);
        stages.played.store(played);
        editor.set_character(character);
        testing::FreshBodies::set_shape(Character::jason, {{"body.belly_fat", 10}});
        testing::FreshBodies::set_shape(Character::lucia, lucia_body);
    }

    const BodyShape& lucia() const { return character_body(Character::lucia).shape; }
    // Reads Lucia's flag alone. Tests that need a waiting save for Jason set his directly.
    bool pending() const { return character_body(Character::lucia).save_pending; }

    testing::FreshBodies fresh;
    testing::RecordingHost host;
    testing::TempFolder folder;
    const std::string data_folder = folder.data_folder();
    StageModel stages;
    Switches switches;
    // Declared last because it is built from the stages, switches and data folder above; members
    // are built in the order they are declared and destroyed in reverse.
    BodyShapesEditor editor{stages, switches, data_folder};
};

// One state of the gates and what must follow from it: whether the editor opens and which text the
// page shows. The two are separate, because the text can say "none" while the editor still opens.
struct GateCase {
    const char* what;
    std::optional<Character> character;
    Character played;
    bool body, enabled, opens;
    const char* shown;
};

TEST_F(BodyShapeEditing, OpensOnlyForThePlayedCharacterWithABodyAtMaxAndSaysWhy) {
    const GateCase cases[] = {
        {"pages not built yet", kPagesNotBuilt, Character::lucia, true, true, false,
         "play as Jason or Lucia"},
        {"nobody played", Character::none, Character::none, true, true, false,
         "play as Jason or Lucia"},
        {"no body at Max", Character::lucia, Character::lucia, false, true, false,
         "none: defaults missing"},
        {"another one played", Character::lucia, Character::jason, true, true, false,
         "none: defaults missing"},
        {"Lucia", Character::lucia, Character::lucia, true, true, true, "Lucia at 14 - Max"},
        {"Jason", Character::jason, Character::jason, true, true, true, "Jason at 14 - Max"},
        {"Enabled off", Character::lucia, Character::lucia, true, false, true,
         "none: Enabled is off"},
    };
    for (const GateCase& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty shape stands for a body whose files were missing.
        arrange(c.character, c.played, c.body ? kOpenedBody : BodyShape{});
        switches.enabled.store(c.enabled);
        host.log.clear();
        host.notices.clear();
        char shown[64];
        // Asking for the text is enough to open the editor when the gates allow it; nothing else
        // is called before the check. With Enabled off the editor opens all the same and only the
        // text changes.
        editor.write_body_shown(shown, sizeof shown);
        EXPECT_STREQ(shown, c.shown);
        EXPECT_EQ(stages.editor_open.load(), c.opens);
        if (c.opens) {
            EXPECT_EQ(stages.editor_character.load(), *c.character);
            continue;
        }
        // With a gate closed, every one of these calls must do nothing: no log line, no notice and
        // no save left waiting for Lucia.
        EXPECT_FALSE(editor.touch());
        editor.undo_changes();
        editor.load_default(0);
        editor.slider_changed(belly_fat, 90);
        EXPECT_TRUE(host.log.empty());
        EXPECT_TRUE(host.notices.empty());
        EXPECT_FALSE(character_body(Character::lucia).save_pending.load());
    }
}

TEST_F(BodyShapeEditing, OpeningLogsOnceAndMovesEveryRowToWhatTheBodyShows) {
    arrange(Character::lucia, Character::lucia,
            {{"body.belly_fat", -2.5f},
             {"fit.arm_gap", 4},
             {"fit.shoulder_w", 2.5f},
             {"stats.weight", 300.5f}});
    // The second call finds the editor open. It must not log, count a change or move the rows
    // again, which is why the lists below hold a single round.
    EXPECT_TRUE(editor.touch());
    EXPECT_TRUE(editor.touch());
    EXPECT_EQ(host.log, std::vector<std::string>{"editor: Lucia's body opened"});
    EXPECT_EQ(switches.change_counter.load(), 1);
    // Halves round away from zero; an unset gap without muscle shows the gap with it.
    EXPECT_EQ(host.value_sets, (std::vector<ValueSet>{{101, -3, true},
                                                      {102, 4, true},
                                                      {103, 4, true},
                                                      {104, 2.5, false},
                                                      {105, 50, true},
                                                      {106, 301, true}}));
    EXPECT_FALSE(pending()) << "a visit is no change";
}

TEST_F(BodyShapeEditing, OddAndEchoedMovesAreIgnored) {
    // Values and indexes come in from the host's row callbacks, so the editor has to check both
    // before it uses them.
    struct IgnoredMove {
        const char* what;
        std::size_t index;
        float value;
        bool refreshing;
    };
    // There are six rows, so weight + 1 is the first index past the end. The largest index would
    // wrap round to 0 if one were added to it.
    const IgnoredMove moves[] = {
        {"not a number", belly_fat, std::numeric_limits<float>::quiet_NaN(), false},
        {"infinite", belly_fat, std::numeric_limits<float>::infinity(), false},
        {"minus infinite", shoulder_w, -std::numeric_limits<float>::infinity(), false},
        {"no such row", weight + 1, 90, false},
        {"a far-off context", std::numeric_limits<std::size_t>::max(), 90, false},
        {"our own move echoed", belly_fat, 90, true},
    };
    for (const IgnoredMove& move : moves) {
        SCOPED_TRACE(move.what);
        if (move.refreshing) {
            // While this object lives, a move counts as an echo of the editor's own. The same
            // index and value outside such a scope would be a real change, so it has to live until
            // the call returns.
            const RowsRefresh refreshing;
            editor.slider_changed(move.index, move.value);
        } else {
            editor.slider_changed(move.index, move.value);
        }
        EXPECT_EQ(lucia(), kOpenedBody);
        EXPECT_FALSE(pending());
        EXPECT_FALSE(stages.editor_open.load()) << "nor does it open the editor";
    }
}

TEST_F(BodyShapeEditing, AChangeTakesEffectAtOnceAndIsSavedFiveSecondsAfterTheFirst) {
    editor.set_clock(10);
    editor.slider_changed(belly_fat, 90);
    // One step of this slider is 0.01: 90 gives 1.3 here, and 80 gives 1.2 in the undo test below.
    EXPECT_FLOAT_EQ(max_body_of(Character::lucia)->values_at_max.at(0xEFC858C0), 1.3f);
    EXPECT_TRUE(pending());

    editor.set_clock(12);
    editor.slider_changed(weight, 300);
    // At the last stage the whole weight is added, so 300 stays 300.
    EXPECT_FLOAT_EQ(stage_weight_factor(Character::lucia, kMaxStage).add, 300);

    // The first change came at 10, so the save is due at 15. Counted from the second change, at
    // 12, it would be due at 17. Both times tried here are exact in binary, so rounding cannot
    // blur the limit.
    editor.set_clock(14.875);
    editor.save_when_due();
    EXPECT_TRUE(pending()) << "later changes do not move the save";
    editor.set_clock(15);
    editor.save_when_due();
    EXPECT_FALSE(pending());
    EXPECT_EQ(host.log.back(), "Lucia's body saved");
    const std::string saved = folder.read("presets/lucia_14.ini");
    // The line ends on both sides make the search match a whole line, so an amount such as 900
    // would not pass for 90.
    EXPECT_NE(saved.find("\r\nlucia.body.belly_fat=90\r\n"), std::string::npos);
    EXPECT_NE(saved.find("\r\nlucia.stats.weight=300\r\n"), std::string::npos);
    EXPECT_TRUE(stages.editor_open.load()) << "saving leaves the editor open";

    // The save cleared the flag, so a later call must not write or log again.
    const std::size_t lines = host.log.size();
    editor.set_clock(30);
    editor.save_when_due();
    EXPECT_EQ(host.log.size(), lines) << "nothing is pending";
}

// A gap without muscle that is not set follows the one with muscle. Before the latter moves, the
// shown amount has to be written down, or the other row would move along with it.
TEST_F(BodyShapeEditing, TheGapWithMuscleMovesAloneAndTheOneWithoutKeepsWhatItShowed) {
    struct GapCase {
        BodyShape held;
        std::size_t moved;
        float value;
        BodyShape after;
    };
    // With nothing set the row without muscle shows -11, so -11 is stored when the other moves to
    // 5. In the second case it shows the 4 it follows, and in the third its own 7 stays. Moving
    // the gap without muscle stores nothing for the other.
    const GapCase cases[] = {
        {{}, arm_gap, 5, {{"fit.arm_gap", 5}, {"fit.arm_gap_no_muscle", -11}}},
        {{{"fit.arm_gap", 4}}, arm_gap, 6, {{"fit.arm_gap", 6}, {"fit.arm_gap_no_muscle", 4}}},
        {{{"fit.arm_gap", 3}, {"fit.arm_gap_no_muscle", 7}},
         arm_gap,
         -11,
         {{"fit.arm_gap", -11}, {"fit.arm_gap_no_muscle", 7}}},
        {{}, arm_gap_no_muscle, 2, {{"fit.arm_gap_no_muscle", 2}}},
    };
    for (const GapCase& c : cases) {
        BodyShape held = c.held, after = c.after;
        // Both bodies get the belly entry because the editor does not open for an empty one, and
        // the move would then be ignored.
        held.insert(*kOpenedBody.begin());
        after.insert(*kOpenedBody.begin());
        arrange(Character::lucia, Character::lucia, held);
        editor.slider_changed(c.moved, c.value);
        EXPECT_EQ(lucia(), after) << "moved to " << c.value;
    }
}

TEST_F(BodyShapeEditing, ClosesOnceItsPagesWentUndrawnForLongerThanTheMenuAllows) {
    struct UnseenCase {
        int menu_state;
        double unseen;
        bool closes;
    };
    // In state 0 the limit lies above 0.296875 and below 0.3125 seconds; in state 1 it lies from
    // 1.0 up to below 1.0625. These fractions are exact in binary, so adding them to 100 loses
    // nothing.
    const UnseenCase cases[] = {{0, 0.296875, false}, {0, 0.3125, true}, {1, 0.3125, false},
                                {1, 1.0, false},      {1, 1.0625, true}, {2, 0.3125, true},
                                {3, 1.0, false},      {0, 0.0, false}};
    for (const UnseenCase& c : cases) {
        arrange(Character::lucia, Character::lucia, kOpenedBody);
        editor.set_clock(100);
        // Touching marks the pages as drawn at 100, the time from which the unseen seconds are
        // counted.
        ASSERT_TRUE(editor.touch());
        host.log.clear();
        editor.set_clock(100 + c.unseen);
        editor.close_when_unseen(c.menu_state);
        EXPECT_EQ(stages.editor_open.load(), !c.closes) << c.menu_state << ", " << c.unseen;
        EXPECT_EQ(host.log, c.closes ? std::vector<std::string>{"editor: Lucia's body closed"}
                                     : std::vector<std::string>{});
    }
}

TEST_F(BodyShapeEditing, ClosingSavesWhatIsPendingJasonFirst) {
    editor.slider_changed(belly_fat, 90);
    // Jason's body is not the one being edited, but closing saves whatever is waiting for either
    // character.
    character_body(Character::jason).save_pending.store(true);
    // Taken after the slider moved, so the difference below is the closing alone.
    const int counter = switches.change_counter;
    editor.close();
    EXPECT_EQ(host.log, (std::vector<std::string>{"editor: Lucia's body opened",
                                                  "editor: Lucia's body closed",
                                                  "Jason's body saved", "Lucia's body saved"}));
    EXPECT_EQ(switches.change_counter.load(), counter + 1);
    EXPECT_FALSE(stages.editor_open.load());

    editor.close();
    EXPECT_EQ(host.log.size(), 4u) << "closed already, nothing pending";
}

TEST_F(BodyShapeEditing, UndoAfterLoadADefaultGoesBackToTheBodyAsOpened) {
    editor.slider_changed(belly_fat, 95);
    // A default replaces the whole shape and is not merged into it: the 95 is gone and the weight
    // comes from Round One.
    editor.load_default(1);
    EXPECT_EQ(lucia(), (BodyShape{{"body.belly_fat", 30}, {"stats.weight", 200}}));
    EXPECT_FLOAT_EQ(max_body_of(Character::lucia)->weight, 200);
    // Rows are moved in list order, so the last one set is the weight row, 106.
    EXPECT_EQ(host.value_sets.back(), (ValueSet{106, 200, true})) << "the rows follow";
    // There are two defaults, so index 2 must change nothing. The notices at the end have no entry
    // for it.
    editor.load_default(2);

    editor.undo_changes();
    EXPECT_EQ(lucia(), kOpenedBody);
    EXPECT_FLOAT_EQ(max_body_of(Character::lucia)->values_at_max.at(0xEFC858C0), 1.2f);
    EXPECT_EQ(host.value_sets.back(), (ValueSet{106, 0, true}));
    // A change after an undo can be undone as well, back to the same opened body and not to some
    // later state.
    editor.slider_changed(belly_fat, 60);
    editor.undo_changes();
    EXPECT_EQ(lucia(), kOpenedBody) << "the snapshot stays";
    EXPECT_EQ(host.notices,
              (std::vector<std::string>{"Round One loaded", "Back to how it was when you opened it",
                                        "Back to how it was when you opened it"}));
}

TEST_F(BodyShapeEditing, RowsTakenWhileItIsOpenMoveToTheBodyAtOnce) {
    ASSERT_TRUE(editor.touch());
    host.value_sets.clear();
    // The new list replaces the old one, so row 201 alone is moved, to the 80 of the open body. No
    // further touch is needed.
    editor.take_rows({{"body.belly_fat", 201, true}}, {});
    EXPECT_EQ(host.value_sets, (std::vector<ValueSet>{{201, 80, true}}));
}

// A host whose operations look, from a thread of their own, whether the
// editor's lock is free while they run: a host that took a lock of its own
// there, one its row callbacks wait behind, would wait on the editor while
// the editor waits on it.
class LockWatchingHost {
  public:
    // The host layer is given the address of table_, and the table carries the address of this
    // object. Neither may move while attached, hence the deleted copies and the detach in the
    // destructor.
    explicit LockWatchingHost(BodyShapesEditor& editor) : editor_(editor) {
        table_.size = kMinHostApiSize;
        table_.ctx = this;
        table_.log = [](void* ctx, int, const char*) { watch(ctx); };
        table_.show_notice = [](void* ctx, const char*) { watch(ctx); };
        table_.set_int_value = [](void* ctx, RowId, std::int32_t) { watch(ctx); };
        table_.set_float_value = [](void* ctx, RowId, float) { watch(ctx); };
        host::attach(&table_);
    }
    ~LockWatchingHost() { host::detach(); }
    LockWatchingHost(const LockWatchingHost&) = delete;
    LockWatchingHost& operator=(const LockWatchingHost&) = delete;

    int calls = 0;
    int calls_under_the_lock = 0;

  private:
    // The table holds plain function pointers, so the object comes back through ctx.
    static void watch(void* ctx) {
        LockWatchingHost& self = *static_cast<LockWatchingHost*>(ctx);
        ++self.calls;
        // The attempt has to come from another thread, since the calling one may be the one that
        // holds the lock. A wait of 0 makes it a single try, and get() waits for the answer, so
        // the counters are touched by one thread at a time.
        const bool free =
            std::async(std::launch::async, [&self] {
                const BodyShapesEditor::Hold hold(self.editor_, std::chrono::milliseconds(0));
                return hold.held();
            }).get();
        if (!free)
            ++self.calls_under_the_lock;
    }

    BodyShapesEditor& editor_;
    HostApi table_{};
};

TEST_F(BodyShapeEditing, EveryHostCallIsMadeOnceItsLockIsLetGo) {
    LockWatchingHost watching(editor);
    ASSERT_TRUE(editor.touch()); // the opened line and the rows moved
    // Changes the body but moves no rows; the host moved this slider itself. It leaves a save
    // waiting for Lucia, which makes one of the two saved lines.
    editor.slider_changed(belly_fat, 90);
    editor.load_default(0);
    editor.undo_changes();
    character_body(Character::jason).save_pending.store(true);
    editor.close(); // the closed line and the saved lines
    // The six rows are moved by the opening, the default and the undo, which makes 18 calls. With
    // 2 notices and 4 log lines the total is 24. The total also proves that the watcher was called
    // at all, without which the 0 below would mean nothing.
    EXPECT_EQ(watching.calls, 3 * static_cast<int>(kSliderRows.size()) + 2 + 4)
        << "the rows moved three times, two notices, four lines";
    EXPECT_EQ(watching.calls_under_the_lock, 0);
}

// The teardown waits for the lock as long as for any hook. A row callback
// still inside the editor then may be halfway through a change: nothing is
// saved, and the caller keeps this copy in memory.
TEST_F(BodyShapeEditing, ClosingForTheTeardownWaitsForTheLockNoLongerThanItsBound) {
    editor.slider_changed(belly_fat, 90);
    // The first promise tells the test that the thread has the lock, the second tells the thread
    // to let it go. No sleep is needed, so the outcome does not depend on timing.
    std::promise<void> holding;
    std::promise<void> release;
    std::thread callback([&] {
        const BodyShapesEditor::Hold hold(editor);
        holding.set_value();
        release.get_future().wait();
    });
    // Without this wait the close below could take the lock before the thread does, and then
    // succeed.
    holding.get_future().wait();
    EXPECT_FALSE(editor.close_within(std::chrono::milliseconds(20)));
    EXPECT_EQ(host.log.back(), "editor: still in use, so unsaved body changes are not saved");
    // A close that gives up must leave everything as it was: editor open, save still waiting and
    // no file written.
    EXPECT_TRUE(stages.editor_open.load());
    EXPECT_TRUE(pending());
    EXPECT_EQ(folder.read("presets/lucia_14.ini"), "");
    release.set_value();
    // The thread lets go of the lock before it ends, so after the join the lock is free for the
    // second try.
    callback.join();

    // The earlier failure lost nothing: the same call now closes the editor and saves the change.
    EXPECT_TRUE(editor.close_within(std::chrono::milliseconds(20)));
    EXPECT_FALSE(pending());
    EXPECT_EQ(host.log.back(), "Lucia's body saved");
}

} // namespace
} // namespace ampleform
