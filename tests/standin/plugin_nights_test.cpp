// The game's level as the plug-in follows it in the stand-in game: the
// fitness records found by the search, read through the day, and the game's
// own night, whose change the level report hook decides.
#include "fitness_records.h"
#include "game_night.h"
#include "level_report.h"
#include "plugin_game_fixture.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <windows.h>

namespace ampleform::testing {
namespace {

// Runs nights of the game against the plug-in and compares what both sides hold afterwards. A test
// places the fitness records, writes state.ini, starts the plug-in and lets frames pass until the
// background search has found the records. Then night.run() brings the new level to the game's
// stat routine, and the checks read the call that routine got, the record, the menu rows and the
// log. The stage shown is the game's level plus the extra, counting Low as 0, Medium as 1, High as
// 2 and Max as 3.
constexpr std::uint32_t kGameTime = 1'700'000'000;
// What the level report site holds while it isn't hooked. The comparison in
// ShutdownPutsTheThunkBack is between whole vectors, so the length must match
// kLevelReportThunkSize as well as the bytes.
constexpr std::uint8_t kThunk[16] = {0xE9, 0x7B, 0x95, 0xEB, 0xFE, 0xCC, 0xCC, 0xCC,
                                     0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC};

// The records where a game's heap lies, above the lowest hint searched around.
std::unique_ptr<standin::FitnessRecords> records_high_up() {
    // Goes up from 16 GB to 64 GB in steps of 256 MB, at most 192 tries, because a fixed address
    // may be taken in this process. A runtime_error from the constructor means the next address is
    // tried; another kind of exception passes through.
    for (std::uintptr_t at = 0x400000000; at < 0x1000000000; at += 0x10000000) {
        try {
            return std::make_unique<standin::FitnessRecords>(kGameTime - 3600, at);
        } catch (const std::runtime_error&) {
        }
    }
    // Thrown from the fixture's constructor, so the test fails before its body runs.
    throw std::runtime_error("no memory high up for the records");
}

class NightTest : public GameTest {
  protected:
    // The night is built on the records and the report, so both must be declared above it: members
    // are initialised in the order of their declaration, whatever this list says.
    NightTest() : records(records_high_up()), report(game.image()), night(*records, report) {}

    // Lucia played at the game's level with stages on top, her record and
    // Jason's in memory, and state.ini naming where hers was last time
    // (where it is now, unless told otherwise).
    void play(int level, int extra, const standin::Fitness& lucia,
              std::optional<std::uint64_t> hint = std::nullopt) {
        // Placed before state.ini is written, because the default hint is the address her record
        // has just been given.
        records->place(standin::kLucia, lucia);
        records->place(standin::kJason, {kMedium, 2, 0, false});
        // A hint of 0 is a value like another here and is written as it is; leaving the argument
        // out is what gives the true address.
        play_lucia(level, extra,
                   "find.hint=" + hex(hint.value_or(records->address(standin::kLucia))) + "\r\n");
    }
    // The scene of most nights: the same, the plug-in started and the records found.
    void start_with_records_found(int level, int extra, const standin::Fitness& lucia,
                                  std::optional<std::uint64_t> hint = std::nullopt) {
        // The plug-in must start after the records and state.ini are in place, and the search must
        // be over before a test goes on to its night.
        play(level, extra, lucia, hint);
        start();
        find_records();
    }

    // The search the next frame starts, waited for, and its results taken.
    void find_records() {
        // The first frame starts the search and the last one takes its results. Without the first,
        // the row still reads "not found" and the wait would end at once.
        frames(1);
        wait_while_looking();
        frames(1);
    }
    void wait_while_looking() {
        // Gives up quietly after 30000 sleeps of at least a millisecond each; a search that hangs
        // then shows as a failed check in the test that called this.
        for (int wait = 0;
             wait < 30000 && text(kMain, "Game Record").find("looking") != std::string::npos;
             ++wait)
            Sleep(1);
    }
    // Lines about Lucia logged from the mark on.
    std::vector<std::string> lucia_lines_since(std::size_t mark) const {
        // Jason's lines and the plug-in's general ones are left out, so a test can compare the
        // whole list, order and number included.
        return logged_since(mark, starting_with("Lucia: "));
    }
    // Empty when no search has reported yet, so the tests assert it before they look inside.
    std::optional<std::string> results_line() const {
        return first_logged(starting_with("fitness records: "));
    }
    std::vector<std::uint8_t> thunk() const {
        // Reads the live bytes and returns a copy, so a hook put in or taken out later doesn't
        // change a result already taken.
        const auto* site = reinterpret_cast<const std::uint8_t*>(
            game.image().at(standin::kLevelReportThunkOffset));
        return {site, site + standin::kLevelReportThunkSize};
    }

    // Held by pointer because records_high_up() may need several tries before one can be built.
    std::unique_ptr<standin::FitnessRecords> records;
    standin::LevelReport report;
    standin::GameNight night;
};

// One night, observed from the game's side and the plug-in's.
struct NightCase {
    const char* name;
    // The record's level before the night, the stages on top of it (below zero when under the
    // game's own level) and the step the night would take.
    int from, extra, change;
    bool enabled;
    // Also the level the record must hold after the night.
    int told;                       // the level the game's stat routine got
    const char* levels;             // the Levels row after the night
    std::vector<std::string> lines; // Lucia's lines from the night on
};

class NightRulesInTheGame : public NightTest, public ::testing::WithParamInterface<NightCase> {};

TEST_P(NightRulesInTheGame, TheNightGoesAsTheRulesSay) {
    // Each case has one night. The record is found first, the call list and the log mark are reset
    // next, and then the night runs, so the checks see nothing from before it.
    const NightCase& c = GetParam();
    // Today's fitness script has set the change already.
    start_with_records_found(c.from, c.extra, {c.from, 1, c.change, true});
    ASSERT_TRUE(logged("fat level report hooked (game+447CC90)"));
    // A position of 0 means the row begins with her name. "Lucia: not found" begins so too, which
    // is why the next line rules it out.
    ASSERT_EQ(text(kMain, "Game Record").rfind("Lucia: ", 0), 0u);
    ASSERT_EQ(text(kMain, "Game Record").find("Lucia: not found"), std::string::npos);
    // Switched off after the search, so the case shows that a record already known doesn't make
    // the plug-in step in.
    if (!c.enabled)
        host.flip(kMain, "Enabled", false);
    frames(5);
    // The frames before the night must leave a change set today alone;
    // AStepLeftWaitingInASaveIsTakenBack has the opposite case.
    ASSERT_EQ(records->read(standin::kLucia).change, c.change) << "today's change stands";

    report.clear_calls();
    const std::size_t mark = log_mark();
    night.run();
    frames(5);

    const auto calls = report.calls();
    // Stops the test here when the number is wrong, since the next lines index the first call.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].owner, standin::kStatOwners[standin::kLucia]);
    EXPECT_EQ(calls[0].stat, standin::kFatLevelStat);
    EXPECT_EQ(calls[0].value, static_cast<std::uint32_t>(c.told));
    // The fourth argument must come through the hook as the night gave it, even when the level is
    // replaced.
    EXPECT_EQ(calls[0].fourth, standin::GameNight::context_of(standin::kLucia));
    EXPECT_EQ(records->read(standin::kLucia).level, c.told) << "the record follows the game";
    EXPECT_EQ(records->read(standin::kLucia).change, 0);
    EXPECT_EQ(text(kMain, "Levels"), c.levels);
    EXPECT_EQ(lucia_lines_since(mark), c.lines);
}

// A stage line is expected where the sum of level and extra moves. Before the night the plug-in
// already counts a gain at High as Max, so the first case goes from 3 + 4 to 2 + 5, both stage 7,
// and logs none. The loss at High with one stage goes from 2 + 1 to 2 + 0 and logs Medium 2.
const NightCase kNightCases[] = {
    {"GainAtHighBecomesAStage",
     kHigh,
     4,
     +1,
     true,
     kHigh,
     "vanilla High, extra +5",
     {"Lucia: the game reports fat level High (was Max here)",
      "Lucia: the game went High -> Max at night: held at High, extra +1 -> 5"}},
    {"GainAtHighWithNoRoomLeftIsHeldAllTheSame",
     kHigh,
     11,
     +1,
     true,
     kHigh,
     "vanilla High, extra +11",
     {"Lucia: the game reports fat level High (was Max here)",
      "Lucia: the game went High -> Max at night: held at High, extra +0 -> 11"}},
    {"GainFromMediumGoesThrough", kMedium, 0, +1, true, kHigh, "vanilla High, extra +0", {}},
    {"GainFromLowGoesThrough", kLow, 2, +1, true, kMedium, "vanilla Medium, extra +2", {}},
    {"LossAtMediumWithStagesTakesOne",
     kMedium,
     2,
     -1,
     true,
     kMedium,
     "vanilla Medium, extra +1",
     {"Lucia: the game reports fat level Medium (was Low here)",
      "Lucia: the game went Medium -> Low at night: held at Medium, extra -1 -> 1"}},
    {"LossAtHighWithStagesTakesOne",
     kHigh,
     1,
     -1,
     true,
     kHigh,
     "vanilla High, extra +0",
     {"Lucia: the game went High -> Medium at night: held at High, extra -1 -> 0",
      "Lucia: stage Medium 2 (vanilla 2, extra 0)"}},
    {"LossAtMediumWithoutStagesGoesThrough",
     kMedium,
     0,
     -1,
     true,
     kLow,
     "vanilla Low, extra +0",
     {}},
    {"LossAtHighBelowTheGamesLevelGoesThrough",
     kHigh,
     -2,
     -1,
     true,
     kMedium,
     "vanilla Medium, extra -2",
     {"Lucia: the game reports fat level Medium (was High here)"}},
    {"LossFromMaxNotStagedGoesThrough",
     kMax,
     2,
     -1,
     true,
     kHigh,
     "vanilla High, extra +2",
     {"Lucia: the game reports fat level High (was Max here)",
      "Lucia: stage Chubby 1 (vanilla 2, extra 2)"}},
    {"SwitchedOffTheGameGoesToMax", kHigh, 4, +1, false, kMax, "vanilla Max, extra +4", {}},
};

INSTANTIATE_TEST_SUITE_P(Nights, NightRulesInTheGame, ::testing::ValuesIn(kNightCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(NightTest, AStagedStepDownAtMaxIsCarriedThroughTheNight) {
    // The record has no change of its own, so the -1 read further down comes from the plug-in.
    start_with_records_found(kMax, 2, {kMax, 0, 0, false});
    frames(4);
    const std::string staged = "Lucia: at the game's Max: a step down to High is staged for the "
                               "next night (the stage stays)";
    EXPECT_EQ(count_logged(staged), 1) << "once, whatever the reads since";
    EXPECT_EQ(records->read(standin::kLucia).change, -1);
    EXPECT_EQ(text(kMain, "Game Record"), "Lucia: Max (-1 tonight), Jason: Medium");
    // Kept to compare after the night: Max with extra 2 and High with extra 3 both make stage 5,
    // so the row mustn't change.
    const std::string fat = text(kMain, "Fat");

    report.clear_calls();
    const std::size_t mark = log_mark();
    night.run();
    frames(5);
    // at() throws when the night made no call, which fails the test instead of reading past the
    // end.
    EXPECT_EQ(report.calls().at(0).value, static_cast<std::uint32_t>(kHigh));
    EXPECT_EQ(records->read(standin::kLucia).level, kHigh);
    EXPECT_EQ(
        lucia_lines_since(mark),
        (std::vector<std::string>{"Lucia: the game reports fat level High (was Max here)",
                                  "Lucia: Max -> High staged by the mod: extra 3 (stage kept)"}));
    EXPECT_EQ(text(kMain, "Levels"), "vanilla High, extra +3");
    EXPECT_EQ(text(kMain, "Fat"), fat) << "the stage stays";
    EXPECT_EQ(count_logged(staged), 1) << "not staged again at High";
    stop();
    // Read after stop(), with the level and the extra as neighbours: the pair must be saved
    // together, for 2 with the old extra of 2 would be one stage lower.
    EXPECT_NE(data.read("state.ini").find("lucia.vanilla=2\r\nlucia.extra=3\r\n"),
              std::string::npos);
}

TEST_F(NightTest, TheHintLeadsToTheRecords) {
    play(kHigh, 0, {kHigh, 1, 0, false});
    start();
    // No frame has run yet, so the search hasn't begun.
    EXPECT_EQ(text(kMain, "Game Record"), "Lucia: not found, Jason: not found");
    find_records();
    ASSERT_TRUE(results_line());
    // Only the two ends of the line are compared; what stands between them may differ from run to
    // run.
    EXPECT_TRUE(results_line()->starts_with("fitness records: Lucia found, Jason found ("));
    EXPECT_TRUE(results_line()->ends_with(", where it was last time)")) << *results_line();
    EXPECT_EQ(text(kMain, "Game Record"), "Lucia: High, Jason: Medium");
}

TEST_F(NightTest, WithoutAHintAllMemoryIsSearchedAndTheHintKept) {
    // The 0 goes into state.ini as the hint. The last check then wants her real address there, so
    // what the search found has replaced it.
    start_with_records_found(kHigh, 0, {kHigh, 1, 0, false}, 0);
    ASSERT_TRUE(results_line());
    EXPECT_TRUE(results_line()->starts_with("fitness records: Lucia found, Jason found ("));
    EXPECT_TRUE(results_line()->ends_with(", all memory searched)")) << *results_line();
    frames(10); // the state file is written
    EXPECT_NE(
        data.read("state.ini").find("find.hint=" + hex(records->address(standin::kLucia)) + "\r\n"),
        std::string::npos);
}

TEST_F(NightTest, AHintBelowTheLowestSearchesAllMemory) {
    // This hint isn't zero but is too low to search around, so it must end in the same full search
    // as no hint.
    start_with_records_found(kHigh, 0, {kHigh, 1, 0, false}, 0x1000FFFF);
    ASSERT_TRUE(results_line());
    EXPECT_TRUE(results_line()->ends_with(", all memory searched)")) << *results_line();
    EXPECT_EQ(text(kMain, "Game Record"), "Lucia: High, Jason: Medium");
}

TEST_F(NightTest, TheGameRecordRowShowsTheChangeTonight) {
    start_with_records_found(kMedium, 0, {kMedium, 0, 0, false});
    records->set_change_tonight(standin::kLucia, +1);
    frames(4);
    // A change the game has set is counted in the level shown, Medium + 1 = High. A step the
    // plug-in staged at Max isn't: that row still says Max (-1 tonight).
    EXPECT_EQ(text(kMain, "Game Record"), "Lucia: High (+1 tonight), Jason: Medium");
    EXPECT_TRUE(logged("Lucia: the game's fat level is High (was Medium here)"));
}

TEST_F(NightTest, AStepLeftWaitingInASaveIsTakenBack) {
    play(kMedium, 0, {kMedium, 1, +1, false}); // index 5: not today's
    start();
    find_records();
    frames(3); // the first read after the search
    EXPECT_TRUE(logged("Lucia: a step left waiting in the save taken back (level High)"));
    // No night runs in this test. The step is settled by the plug-in's own read: the level ends at
    // 1 + 1 = 2, nothing is left waiting, and the index goes from 5 to 6.
    EXPECT_EQ(records->read(standin::kLucia).level, kHigh);
    EXPECT_EQ(records->read(standin::kLucia).change, 0);
    EXPECT_EQ(records->index(standin::kLucia), 6u);
    EXPECT_EQ(text(kMain, "Levels"), "vanilla High, extra +0");
}

TEST_F(NightTest, ARecordGoneIsLoggedOnceAndFoundAgainWhereItIsNow) {
    start_with_records_found(kHigh, 0, {kHigh, 1, 0, false});
    ASSERT_EQ(text(kMain, "Game Record"), "Lucia: High, Jason: Medium");
    // A load: her record is made anew elsewhere.
    records->place(standin::kLucia, {kHigh, 1, 0, false}, {0x200000, 0x200400, 68});
    frames(4);
    const std::string gone = "Lucia: fitness record gone (a load?): looking again";
    EXPECT_EQ(count_logged(gone), 1);
    // The next search is due a minute after the last began.
    for (int frame = 0;
         frame < 260 && text(kMain, "Game Record").find("Lucia: looking") == std::string::npos;
         ++frame)
        frames(1);
    wait_while_looking();
    frames(1);
    // Counted again after the second search, since the loss mustn't be logged a second time on the
    // way.
    EXPECT_EQ(count_logged(gone), 1);
    EXPECT_EQ(text(kMain, "Game Record"), "Lucia: High, Jason: Medium");
    frames(10);
    // address() now gives the new place, so the hint from the first search no longer passes.
    EXPECT_NE(
        data.read("state.ini").find("find.hint=" + hex(records->address(standin::kLucia)) + "\r\n"),
        std::string::npos);
}

TEST_F(NightTest, WithNobodyPlayedNothingIsReadButTheNightIsTaken) {
    start_with_records_found(kHigh, 4, {kHigh, 1, +1, true});
    // Set after the records are found, with two frames for the plug-in to notice it.
    game.set_played(standin::kNoPed);
    frames(2);
    // A step left in a save, in a record made anew: a read would take the
    // step back, or find the record gone.
    records->place(standin::kJason, {kMedium, 2, +1, false});
    const std::size_t mark = log_mark();
    night.run();
    frames(8);
    // The hook still turns the gain into a stage, but the "reports fat level" line seen in
    // GainAtHighBecomesAStage isn't expected here.
    EXPECT_EQ(lucia_lines_since(mark),
              std::vector<std::string>{
                  "Lucia: the game went High -> Max at night: held at High, extra +1 -> 5"});
    EXPECT_FALSE(logged("Jason: fitness record gone (a load?): looking again"));
}

TEST_F(NightTest, AThunkOfAnotherBuildLeavesTheNightToTheGame) {
    play(kHigh, 4, {kHigh, 1, 0, false});
    // Changed before start(), because the plug-in compares the site when it starts and then leaves
    // it unhooked.
    game.change_site_byte(standin::kLevelReportThunkOffset + 1);
    start();
    find_records();
    EXPECT_TRUE(logged("fat level report: game+447CC90 isn't what 1.0.2.1 has: the game's level "
                       "can't be held at High"));
    // The bytes are put back before the night. The plug-in must not hook the site afterwards,
    // which the Max below shows.
    game.restore_sites();
    records->set_change_tonight(standin::kLucia, +1);
    frames(2);
    night.run();
    frames(5);
    EXPECT_EQ(report.calls().back().value, static_cast<std::uint32_t>(kMax));
    EXPECT_EQ(text(kMain, "Levels"), "vanilla Max, extra +4") << "learnt from the record";
}

TEST_F(NightTest, ShutdownPutsTheThunkBack) {
    start_with_records_found(kHigh, 0, {kHigh, 1, 0, false});
    // Shows that the hook was in; without this, the check after stop() would pass even if nothing
    // had ever been changed.
    EXPECT_NE(thunk(), std::vector<std::uint8_t>(std::begin(kThunk), std::end(kThunk)));
    stop();
    EXPECT_EQ(thunk(), std::vector<std::uint8_t>(std::begin(kThunk), std::end(kThunk)));
    // The restored site must also work: a call after the shutdown has to reach the game's routine
    // and be stored.
    EXPECT_EQ(
        report.set_stat(standin::kStatOwners[standin::kLucia], standin::kFatLevelStat, kMax, 0),
        standin::LevelReport::kStored);
    EXPECT_FALSE(
        logged("unload: the level report hook is still in use: this copy stays in memory"));
}

TEST_F(NightTest, ShutdownWhileTheSearchRunsStopsIt) {
    // A hint of 0 asks for the search of all memory, the long kind, so that it is likely to be
    // still running when stop() comes a frame later.
    play(kHigh, 0, {kHigh, 1, 0, false}, 0);
    start();
    frames(1); // the search starts
    stop();
    EXPECT_FALSE(logged("unload: the record search didn't stop: this copy stays in memory"));
    EXPECT_TRUE(logged(starting_with("switched off in ")));
}

} // namespace
} // namespace ampleform::testing
