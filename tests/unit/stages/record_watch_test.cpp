/*
 * Drives RecordWatch::watch with an invented clock and checks what it does to the game's records,
 * the stage model, the log and the searches it starts. A tick takes waiting nights and search
 * results, reads the known records at most once a second, corrects or stages a change in them, and
 * asks for a search when the played character's record is missing. The fixture owns the memory,
 * searcher, model and queue the watcher works on, so a test prepares them, ticks and then inspects
 * them. Published results have no effect until the next tick, and the clock must move on for
 * another read.
 */
#include "stages/level_reports.h"
#include "stages/record_watch.h"
#include "support/recording_host.h"
#include "unit/stages/record_fakes.h"

#include <gtest/gtest.h>

namespace ampleform {
namespace {

using testing::FakeGameMemory;
using testing::FakeSearcher;
using testing::RecordState;

class RecordWatchTest : public ::testing::Test {
  protected:
    // Ticks do not pass the memory along, so the watcher must be given it before the first one.
    RecordWatchTest() { watch.use_memory(memory); }

    std::uintptr_t place(Character character, const RecordState& state) {
        return testing::place_record(memory, watch, character, state);
    }
    void tick(Character character, double clock, bool enabled = true) {
        watch.watch(character, clock, stages, enabled, nights, searcher);
    }
    // Reads through the address the watcher holds, so it must not be called once the record is
    // gone and that address is 0.
    std::int32_t word(Character character, std::size_t offset) const {
        return memory.get<std::int32_t>(watch.records[character].address + offset);
    }

    // Ticks four times a second from clock until a search starts; the clock
    // it started at, or -1 when none did by until.
    double run_until_search(double clock, double until, Character character = Character::lucia) {
        // Searches are counted from here, so earlier ones do not end the run. Steps of 0.25 are
        // exact in a double, which lets the tests compare clocks for equality.
        const std::size_t before = searcher.started.size();
        for (; clock <= until; clock += 0.25) {
            tick(character, clock);
            if (searcher.started.size() > before)
                return clock;
        }
        return -1;
    }
    // A search ends, having found what results say.
    void end_search(const SearchResults& results = {}) {
        // A search still marked as looking would keep the next one from starting.
        watch.search.looking = false;
        watch.search.publish(results);
    }

    testing::RecordingHost host;
    FakeGameMemory memory;
    FakeSearcher searcher;
    StageModel stages;
    NightQueue nights;
    RecordWatch watch;
};

// The level the plug-in takes from a record that today's script set: gains
// and a loss to Low are taken in advance, nothing is written.
TEST_F(RecordWatchTest, LearnsTheLevelTheNightWillBring) {
    struct Case {
        int level, change, learnt;
        const char* line;
    };
    // The two losses that do not end at Low, High -1 and Max -1, leave the level as recorded, and
    // a gain at Max stays at Max.
    const Case cases[] = {
        {kHigh, +1, kMax, "Lucia: the game's fat level is Max (was ? here)"},
        {kMax, +1, kMax, "Lucia: the game's fat level is Max (was ? here)"},
        {kMedium, -1, kLow, "Lucia: the game's fat level is Low (was ? here)"},
        {kHigh, -1, kHigh, "Lucia: the game's fat level is High (was ? here)"},
        {kMax, -1, kMax, "Lucia: the game's fat level is Max (was ? here)"},
        {kLow, 0, kLow, "Lucia: the game's fat level is Low (was ? here)"},
    };
    // Each case comes a full second after the last, or its new record would not be read.
    double clock = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Forgetting the level makes each case a change from unknown, so each logs its line, even
        // where the level equals the one before.
        stages.records[Character::lucia].vanilla.store(kUnknown);
        host.log.clear();
        place(Character::lucia, {c.level, c.change, 0, true});
        tick(Character::lucia, clock++, false);
        EXPECT_EQ(stages.records[Character::lucia].vanilla, c.learnt);
        EXPECT_EQ(host.log, std::vector<std::string>{c.line});
        EXPECT_EQ(word(Character::lucia, kRecordLevelWord), c.level)
            << "the record is left as it is";
        EXPECT_EQ(word(Character::lucia, kRecordChangeWord), c.change);
    }
}

// The index is Medium (1) + 4 * muscle 1 = 5, where today's script would have left 16 + 1 = 17.
// Taking the step back carries out the waiting -1 at once: the change becomes 0, the level 0 and
// the index 0 + 4 * 1 = 4.
TEST_F(RecordWatchTest, TakesBackAStepLeftWaitingInASave) {
    place(Character::lucia, {kMedium, -1, 1, false}); // index 5: not today's
    tick(Character::lucia, 0);
    EXPECT_EQ(word(Character::lucia, kRecordChangeWord), 0);
    EXPECT_EQ(word(Character::lucia, kRecordLevelWord), kLow);
    EXPECT_EQ(word(Character::lucia, kRecordIndexWord), 4) << "Low with muscle 1";
    EXPECT_EQ(host.log, (std::vector<std::string>{
                            "Lucia: muscle level 1 (was 0 here)",
                            "Lucia: a step left waiting in the save taken back (level Low)",
                            "Lucia: the game's fat level is Low (was ? here)"}));
    EXPECT_TRUE(stages.dirty);
}

// One tick does both: the waiting gain first brings the record to Max with no change, and only
// then is it seen to be at Max and given a change of -1.
TEST_F(RecordWatchTest, AStepTakenBackToMaxIsThenStagedDown) {
    place(Character::jason, {kHigh, +1, 0, false});
    tick(Character::jason, 0);
    EXPECT_TRUE(host.logged("Jason: a step left waiting in the save taken back (level Max)"));
    EXPECT_EQ(stages.records[Character::jason].vanilla, kMax);
    EXPECT_EQ(word(Character::jason, kRecordLevelWord), kMax);
    EXPECT_EQ(word(Character::jason, kRecordChangeWord), -1);
    EXPECT_TRUE(stages.staged_step_down[Character::jason]);
}

// The change is written first, then the level, then the index. Stopping after the first leaves a
// record that still agrees with itself: High (2), no step waiting, index 2 + 4 * 2 = 10.
TEST_F(RecordWatchTest, ATakeBackStopsAtTheFirstWriteThatFails) {
    const std::uintptr_t record = place(Character::lucia, {kHigh, +1, 2, false});
    memory.fail_writes_at(record + kRecordLevelWord);
    tick(Character::lucia, 0);
    EXPECT_EQ(word(Character::lucia, kRecordChangeWord), 0) << "written before the level";
    EXPECT_EQ(word(Character::lucia, kRecordLevelWord), kHigh);
    EXPECT_EQ(word(Character::lucia, kRecordIndexWord), 10) << "not reached";
    EXPECT_FALSE(host.logged("Lucia: a step left waiting in the save taken back (level Max)"));
    EXPECT_EQ(stages.records[Character::lucia].vanilla, kMax) << "the level is taken all the same";
    EXPECT_FALSE(stages.staged_step_down[Character::lucia]) << "the record did not reach Max";
}

TEST_F(RecordWatchTest, StagesTheStepDownAtMaxOnce) {
    place(Character::lucia, {kMax, 0, 0, false});
    tick(Character::lucia, 0);
    EXPECT_EQ(word(Character::lucia, kRecordChangeWord), -1);
    EXPECT_TRUE(stages.staged_step_down[Character::lucia]);
    const std::string staged =
        "Lucia: at the game's Max: a step down to High is staged for the next night (the stage "
        "stays)";
    EXPECT_TRUE(host.logged(staged));

    // The index is not one of today's script, so the -1 looks just like a step left in a save. The
    // staged flag tells them apart; without it these ticks would take the step back.
    tick(Character::lucia, 1);
    tick(Character::lucia, 2);
    EXPECT_EQ(host.count_logged(staged), 1);
    EXPECT_EQ(word(Character::lucia, kRecordChangeWord), -1) << "a staged step is not taken back";
    EXPECT_EQ(word(Character::lucia, kRecordLevelWord), kMax);

    // The flag still set (no night yet), and the change gone again.
    memory.put(watch.records[Character::lucia].address + kRecordChangeWord, 0);
    tick(Character::lucia, 3);
    EXPECT_EQ(word(Character::lucia, kRecordChangeWord), 0)
        << "the flag keeps it from being staged twice";
    EXPECT_EQ(host.count_logged(staged), 1);
}

// The game's night may come at any moment of the tick's: one right after the
// step down went into the record finds it staged, and the stage is kept.
TEST_F(RecordWatchTest, ANightRightAfterTheStepDownIsWrittenKeepsTheStage) {
    const std::uintptr_t record = place(Character::lucia, {kMax, 0, 0, false});
    std::uint32_t told = 0;
    bool night = false;
    // This runs inside the watcher's own write, before the tick can do anything more. The flag
    // therefore has to be set before the change is written; set afterwards, the night would see an
    // ordinary loss from Max and queue nothing.
    memory.after_write = [&](std::uintptr_t address) {
        // Only the first write of -1 to the change word brings the night, so it comes once.
        if (night || address != record + kRecordChangeWord ||
            memory.get<std::int32_t>(address) != -1)
            return;
        night = true;
        // The game applies the change: its new level in the record, then the report.
        memory.put(record + kRecordLevelWord, static_cast<std::uint32_t>(kHigh));
        told = night_level(kStatOwner[Character::lucia], kHigh, stages, true, watch, nights);
    };
    tick(Character::lucia, 0);
    EXPECT_EQ(told, static_cast<std::uint32_t>(kHigh));
    NightEntry entry;
    ASSERT_TRUE(nights.pop(entry)) << "the night found no step staged";
    EXPECT_TRUE(entry.staged);
    EXPECT_EQ(entry.held, kHigh);
    EXPECT_FALSE(stages.staged_step_down[Character::lucia]) << "the night took the flag";
}

TEST_F(RecordWatchTest, StagesNothingWhileSwitchedOffOrWhenTheWriteFails) {
    const std::uintptr_t record = place(Character::lucia, {kMax, 0, 0, false});
    tick(Character::lucia, 0, false);
    EXPECT_EQ(word(Character::lucia, kRecordChangeWord), 0);
    EXPECT_FALSE(stages.staged_step_down[Character::lucia]);

    // A failed write must leave no flag behind: a later real loss from Max would then be treated
    // as the mod's own step.
    memory.fail_writes_at(record + kRecordChangeWord);
    tick(Character::lucia, 1, true);
    EXPECT_FALSE(stages.staged_step_down[Character::lucia]);
    EXPECT_EQ(stages.records[Character::lucia].vanilla, kMax);
}

TEST_F(RecordWatchTest, ARecordGoneIsLoggedOnceAndSearchedForAgain) {
    const std::uintptr_t record = place(Character::lucia, {kHigh, 0, 0, false});
    tick(Character::lucia, 0);
    EXPECT_TRUE(searcher.started.empty());
    // The record's own words are untouched; the header in front of it alone shows that the place
    // no longer holds this record.
    memory.put(record - kRecordHeaderSize, std::uint64_t{0x99}); // another record's header now
    tick(Character::lucia, 1);
    const std::string gone = "Lucia: fitness record gone (a load?): looking again";
    EXPECT_EQ(host.count_logged(gone), 1);
    EXPECT_EQ(watch.records[Character::lucia].address, 0u);
    ASSERT_EQ(searcher.started.size(), 1u);
    EXPECT_EQ(searcher.started[0].character, Character::lucia);
    tick(Character::lucia, 2);
    EXPECT_EQ(host.count_logged(gone), 1);
}

TEST_F(RecordWatchTest, ARecordThatCannotBeReadIsGone) {
    const std::uintptr_t record = place(Character::jason, {kHigh, 0, 0, false});
    place(Character::lucia, {kHigh, 0, 0, false});
    // Any read that covers this word fails, whether the record is read whole or in pieces. Jason's
    // record is checked although Lucia is played.
    memory.fail_reads_at(record + kRecordMuscleWord);
    tick(Character::lucia, 0);
    EXPECT_TRUE(host.logged("Jason: fitness record gone (a load?): looking again"));
    EXPECT_TRUE(searcher.started.empty()) << "only a missing record of the played one is searched";
}

TEST_F(RecordWatchTest, ReadsTheRecordsOnceASecond) {
    const std::uintptr_t record = place(Character::lucia, {kHigh, 0, 1, false});
    tick(Character::lucia, 0);
    EXPECT_EQ(stages.records[Character::lucia].muscle, 1);
    memory.put(record + kRecordMuscleWord, std::uint32_t{2});
    tick(Character::lucia, 0.5);
    EXPECT_EQ(stages.records[Character::lucia].muscle, 1);
    tick(Character::lucia, 1.0);
    EXPECT_EQ(stages.records[Character::lucia].muscle, 2);
    EXPECT_TRUE(host.logged("Lucia: muscle level 2 (was 1 here)"));
}

TEST_F(RecordWatchTest, WithNobodyPlayedReadsNothingButTakesNightsAndResults) {
    place(Character::lucia, {kHigh, 0, 3, false});
    ASSERT_TRUE(nights.push({Character::lucia, +1, kHigh, kHigh, false}));
    stages.records[Character::lucia].vanilla.store(kHigh);
    stages.records[Character::lucia].extra.store(4);
    SearchResults results;
    results.found[Character::jason] = {memory.at(0x400), 0x1234};
    results.candidates = 3;
    results.milliseconds = 1240;
    watch.search.publish(results);

    // The night is applied before the results are reported. Jason's address is adopted although no
    // record lies there, because nothing is read while nobody is played. The 1240 milliseconds are
    // logged as 1.2 s.
    tick(Character::none, 0);
    EXPECT_EQ(host.log,
              (std::vector<std::string>{
                  "Lucia: the game went High -> Max at night: held at High, extra +1 -> 5",
                  "fitness records: Lucia not found, Jason found (3 candidates, 1.2 s, all "
                  "memory searched)"}));
    EXPECT_EQ(stages.records[Character::lucia].muscle, 0) << "the record was not read";
    EXPECT_EQ(watch.records[Character::jason].address, memory.at(0x400));
    EXPECT_TRUE(searcher.started.empty());
}

TEST_F(RecordWatchTest, AFoundRecordBecomesTheHint) {
    stages.search_hint.store(0x5000'0000);
    ASSERT_GE(run_until_search(0, 0), 0);
    SearchResults results;
    results.found[Character::lucia] = {memory.at(0x800), 0x4444};
    results.candidates = 12;
    results.milliseconds = 400;
    results.from_hint = true;
    end_search(results);
    stages.dirty.store(false);
    // The results are taken before the next read is due at 1. A read would not find the header
    // 0x4444 in memory and would drop the record again.
    tick(Character::lucia, 0.25);
    EXPECT_TRUE(host.logged("fitness records: Lucia found, Jason not found (12 candidates, 0.4 s, "
                            "where it was last time)"));
    EXPECT_EQ(stages.search_hint, memory.at(0x800));
    EXPECT_TRUE(stages.dirty);
    EXPECT_EQ(watch.records[Character::lucia].header, 0x4444u);

    watch.forget(0.5);
    ASSERT_GE(run_until_search(0.5, 10), 0);
    end_search(results);
    stages.dirty.store(false);
    tick(Character::lucia, 10.25);
    EXPECT_FALSE(stages.dirty) << "found where the hint already says";
}

// A search starts at the first read (once a second) after its back-off.
TEST_F(RecordWatchTest, ASearchThatFindsNothingBacksOff) {
    double started = run_until_search(0, 0);
    ASSERT_EQ(started, 0);
    std::vector<double> waits;
    for (int search = 0; search < 6; ++search) {
        end_search();
        const double next = run_until_search(started + 0.25, started + 700);
        ASSERT_GT(next, 0) << search;
        waits.push_back(next - started);
        started = next;
    }
    EXPECT_EQ(waits, (std::vector<double>{31, 61, 121, 301, 601, 601}));
    EXPECT_EQ(search_retry_delay(0), 30);
    EXPECT_EQ(search_retry_delay(4), 600);
    EXPECT_EQ(search_retry_delay(40), 600);
}

// Jason is first ticked at 5, and 5 + 4 = 9, well before Lucia's wait is over. His empty result at
// 9.25 plus the shortest delay of 30 gives 39.25, so the next read, at 40, starts the search; a
// continued back-off would have waited 60.
TEST_F(RecordWatchTest, AnotherCharacterPlayedIsSearchedForWithinFourSeconds) {
    ASSERT_EQ(run_until_search(0, 0, Character::lucia), 0);
    end_search();
    tick(Character::lucia, 0.25); // nothing found: the next search for Lucia is 30 s on
    EXPECT_EQ(run_until_search(5, 20, Character::jason), 9);
    ASSERT_EQ(searcher.started.size(), 2u);
    EXPECT_EQ(searcher.started[1].character, Character::jason);
    end_search();
    tick(Character::jason, 9.25);
    EXPECT_EQ(run_until_search(9.5, 100, Character::jason), 40) << "the back-off began again";
}

// A busy thread and a search marked as looking each block a start on their own; with both clear,
// the first tick at 10 starts one.
TEST_F(RecordWatchTest, ARunningSearchIsNotStartedAgain) {
    searcher.busy = true;
    EXPECT_LT(run_until_search(0, 4.75), 0);
    searcher.busy = false;
    watch.search.looking = true;
    EXPECT_LT(run_until_search(5, 9.75), 0);
    watch.search.looking = false;
    EXPECT_EQ(run_until_search(10, 20), 10);
}

TEST_F(RecordWatchTest, AGameTimeBeforeItsClockIsSetWaitsForTheNextAttempt) {
    searcher.time = 999'999'999;
    EXPECT_LT(run_until_search(0, 59), 0);
    // The first run already ticked at 59, so the next read, and with it the search, comes at 60.
    searcher.time = 1'700'000'000;
    EXPECT_EQ(run_until_search(59, 100), 60);
}

TEST_F(RecordWatchTest, ASearchIsStartedWithTheHintAndTheWindowOfTheGamesTime) {
    stages.search_hint.store(0x1234'5678);
    searcher.time = 1'800'000'000;
    ASSERT_EQ(run_until_search(0, 0), 0);
    const SearchRequest& request = searcher.started.front();
    EXPECT_EQ(request.character, Character::lucia);
    EXPECT_EQ(request.hint, 0x1234'5678u);
    EXPECT_EQ(request.window.lowest, 1'800'000'000u - 5'184'000u);
    EXPECT_EQ(request.window.highest, 1'800'000'000u + 86'400u);
}

TEST_F(RecordWatchTest, ALoadedSaveForgetsBothRecordsAndSearchesEightSecondsOn) {
    ASSERT_EQ(run_until_search(0, 0), 0);
    SearchResults results;
    for (const Character character : {Character::jason, Character::lucia})
        results.found[character] = {place(character, {kHigh, 0, 0, false}),
                                    testing::header_of(character)};
    // place has already given the watcher both addresses; forgetting them here means that those it
    // holds later can only come from the published results.
    watch.forget(0);
    end_search(results);
    tick(Character::lucia, 0.25);
    tick(Character::lucia, 1);
    ASSERT_EQ(stages.records[Character::lucia].vanilla, kHigh);
    // Both records are still intact in memory, yet they are dropped and the search waits until 100
    // + 8.
    watch.forget(100);
    EXPECT_EQ(watch.records[Character::lucia].address, 0u);
    EXPECT_EQ(watch.records[Character::jason].address, 0u);
    EXPECT_EQ(run_until_search(100, 200), 108);
}

// The hint is rounded down to a multiple of 0x10000 and must leave an address above 0 once
// 0x10000000 is taken off. 0x1000FFFF rounds to 0x10000000 and leaves 0, so it has no range, while
// 0x10010000 leaves 0x10000.
TEST(HintSearchRange, Covers256MegabytesEitherSideOfTheRoundedHint) {
    EXPECT_FALSE(hint_search_range(0));
    EXPECT_FALSE(hint_search_range(0x1000FFFF));
    const auto lowest = hint_search_range(0x10010000);
    ASSERT_TRUE(lowest);
    EXPECT_EQ(lowest->begin, 0x10000u);
    EXPECT_EQ(lowest->end, 0x20010000u);
    const auto around = hint_search_range(0x7FF6'1234'5678);
    ASSERT_TRUE(around);
    EXPECT_EQ(around->begin, 0x7FF6'0234'0000u);
    EXPECT_EQ(around->end, 0x7FF6'2234'0000u);
}

TEST(SearchExchange, HandsResultsOverOnceAndNothingAfterAStop) {
    SearchExchange exchange;
    SearchResults results;
    results.candidates = 7;
    exchange.publish(results);
    SearchResults taken;
    ASSERT_TRUE(exchange.take(taken));
    EXPECT_EQ(taken.candidates, 7u);
    EXPECT_FALSE(exchange.take(taken));

    // Results published after a stop request are dropped, not kept for later. discard does the
    // same to results already waiting.
    exchange.stop_requested = true;
    exchange.publish(results);
    EXPECT_FALSE(exchange.take(taken));
    exchange.stop_requested = false;
    exchange.publish(results);
    exchange.discard();
    EXPECT_FALSE(exchange.take(taken));
}

} // namespace
} // namespace ampleform
