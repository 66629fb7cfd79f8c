/*
 * Checks what happens when the game sets a fat level at night and what the tick learns from the
 * levels reported. night_level compares the reported value with the followed record. It either
 * returns the value as it is, or puts the old level back in the record, returns that and queues a
 * step for the stages. A staged step down is the third way: it is queued while the game's change
 * goes on. The fixture prepares such a night, reports it and reads the record back. The last test
 * covers the separate ring of level reports, emptied by learn_reported_levels.
 */
#include "stages/level_reports.h"
#include "support/recording_host.h"
#include "unit/stages/record_fakes.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace ampleform {
namespace {

using testing::FakeGameMemory;
using testing::RecordState;

// The moment the game sets a fat level: its record already holds the new
// level and still the change.
class NightLevelTest : public ::testing::Test {
  public: // the cases below call the fixture through a reference
    NightLevelTest() { watch.use_memory(memory); }

    // The stage model keeps the level before the night while the record gets the one after it. For
    // High with +1 the model holds 2 and the record 3, with the change still set. Returns the
    // record's address, so that a case can tamper with it.
    std::uintptr_t night_of(Character character, int from, int change, int extra) {
        stages.records[character].vanilla.store(from);
        stages.records[character].extra.store(extra);
        return testing::place_record(memory, watch, character, {from + change, change, 0, true});
    }
    // Plays the game's call for the character's stat and returns the value that would go on to the
    // game.
    std::uint32_t report(Character character, int value, bool enabled = true) {
        return night_level(kStatOwner[character], static_cast<std::uint32_t>(value), stages,
                           enabled, watch, nights);
    }
    std::int32_t level_in_record(Character character) const {
        return memory.get<std::int32_t>(watch.records[character].address + kRecordLevelWord);
    }

    // Members are destroyed in reverse order, so the watch goes before the memory it was given.
    testing::RecordingHost host;
    FakeGameMemory memory;
    StageModel stages;
    NightQueue nights;
    RecordWatch watch;
};

TEST_F(NightLevelTest, AGainAtHighIsHeldAndQueued) {
    night_of(Character::lucia, kHigh, +1, 3);
    EXPECT_EQ(report(Character::lucia, kMax), static_cast<std::uint32_t>(kHigh));
    // Both have to agree: the level returned and the one in the record, which night_of had put at
    // Max.
    EXPECT_EQ(level_in_record(Character::lucia), kHigh);
    NightEntry entry;
    ASSERT_TRUE(nights.pop(entry));
    EXPECT_EQ(entry.character, Character::lucia);
    EXPECT_EQ(entry.delta, +1);
    EXPECT_EQ(entry.from, kHigh);
    EXPECT_EQ(entry.held, kHigh);
    EXPECT_FALSE(entry.staged);
    // One report makes exactly one entry.
    EXPECT_FALSE(nights.pop(entry));
}

TEST_F(NightLevelTest, AGainAtHighWithNoRoomLeftIsHeldAllTheSame) {
    // High is 2, and 2 + 11 = 13 is the last stage. The level is still held, but the queued step
    // is 0.
    night_of(Character::lucia, kHigh, +1, 11);
    EXPECT_EQ(report(Character::lucia, kMax), static_cast<std::uint32_t>(kHigh));
    NightEntry entry;
    ASSERT_TRUE(nights.pop(entry));
    EXPECT_EQ(entry.delta, 0);
}

TEST_F(NightLevelTest, AStagedStepDownFromMaxGoesOnAndClearsTheFlag) {
    night_of(Character::jason, kMax, -1, 2);
    // This flag tells a staged loss from Max from the game's own, which would pass through without
    // an entry.
    stages.staged_step_down[Character::jason].store(true);
    EXPECT_EQ(report(Character::jason, kHigh), static_cast<std::uint32_t>(kHigh));
    EXPECT_FALSE(stages.staged_step_down[Character::jason]);
    EXPECT_EQ(level_in_record(Character::jason), kHigh) << "nothing written back";
    NightEntry entry;
    ASSERT_TRUE(nights.pop(entry));
    EXPECT_TRUE(entry.staged);
    EXPECT_EQ(entry.held, kHigh);
}

// Several game threads may report the same night at once: the one that
// clears the flag makes the staged step, and it is made only once.
TEST_F(NightLevelTest, AStagedStepDownReportedOnSeveralThreadsAtOnceIsQueuedOnce) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 2000;
    // One night serves all rounds: a staged step writes nothing to the record, so the same report
    // stays valid.
    night_of(Character::jason, kMax, -1, 2);
    std::atomic<int> round{0};
    std::atomic<int> reported{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int r = 1; r <= kRounds; ++r) {
                // Holds each thread until its round opens, so that the four reports fall as close
                // together as possible.
                while (round.load() < r)
                    std::this_thread::yield();
                report(Character::jason, kHigh);
                reported.fetch_add(1);
            }
        });
    int rounds_queued_once = 0;
    for (int r = 1; r <= kRounds; ++r) {
        // The flag must be set before the round opens. The other way round, a thread could report
        // while it is still clear and the round would have no staged step.
        stages.staged_step_down[Character::jason].store(true);
        round.store(r);
        // All reports of the round must be in before the queue is read: after round 3 that is 3 x
        // 4 = 12. Reading sooner could miss an entry or count it in the next round.
        while (reported.load() < r * kThreads)
            std::this_thread::yield();
        int staged = 0;
        NightEntry entry;
        // Emptying the queue in each round also keeps it from filling up over the 2000 rounds.
        while (nights.pop(entry))
            staged += entry.staged;
        // Rounds are counted and checked after the join. An ASSERT that returned from inside the
        // loop would destroy running threads, which ends the program.
        rounds_queued_once += staged == 1;
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(rounds_queued_once, kRounds);
    EXPECT_FALSE(stages.staged_step_down[Character::jason]);
}

TEST_F(NightLevelTest, ALossWithStagesAddedKeepsTheGamesLevel) {
    night_of(Character::lucia, kMedium, -1, 2);
    // The two added stages take the loss: Medium goes back into the record in place of Low, and
    // the step of -1 is queued.
    EXPECT_EQ(report(Character::lucia, kLow), static_cast<std::uint32_t>(kMedium));
    EXPECT_EQ(level_in_record(Character::lucia), kMedium);
    NightEntry entry;
    ASSERT_TRUE(nights.pop(entry));
    EXPECT_EQ(entry.delta, -1);
}

// Calls that are not the night's change of a followed record go on as they are.
TEST_F(NightLevelTest, OtherCallsGoOnUnchanged) {
    struct Case {
        const char* what;
        // Takes the fixture as an argument because the table is made of plain lambdas that capture
        // nothing.
        std::function<std::uint32_t(NightLevelTest&)> call;
        std::uint32_t value;
    };
    const Case cases[] = {
        {"switched off",
         [](NightLevelTest& t) {
             // The cases share one fixture, so each sets up its own night before it reports.
             t.night_of(Character::lucia, kHigh, +1, 3);
             return t.report(Character::lucia, kMax, false);
         },
         kMax},
        {"another owner",
         [](NightLevelTest& t) {
             t.night_of(Character::lucia, kHigh, +1, 3);
             return night_level(0x12345678, kMax, t.stages, true, t.watch, t.nights);
         },
         kMax},
        {"no record followed",
         [](NightLevelTest& t) {
             t.night_of(Character::lucia, kHigh, +1, 3);
             t.watch.records[Character::lucia].address.store(0);
             return t.report(Character::lucia, kMax);
         },
         kMax},
        {"the record says another level",
         [](NightLevelTest& t) {
             t.night_of(Character::lucia, kHigh, +1, 3);
             // The record stands at Max after the gain, so a report of High is not the change it
             // describes.
             return t.report(Character::lucia, kHigh);
         },
         kHigh},
        {"no change in the record",
         [](NightLevelTest& t) {
             t.night_of(Character::lucia, kMax, 0, 3);
             return t.report(Character::lucia, kMax);
         },
         kMax},
        {"a loss from Max not staged",
         [](NightLevelTest& t) {
             // The same loss as in the staged test but with the flag clear, so nothing is queued.
             t.night_of(Character::lucia, kMax, -1, 3);
             return t.report(Character::lucia, kHigh);
         },
         kHigh},
        {"a loss at the game's own level",
         [](NightLevelTest& t) {
             // With no stages added there is nothing to take the loss from, so the game's own
             // level drops.
             t.night_of(Character::lucia, kHigh, -1, 0);
             return t.report(Character::lucia, kMedium);
         },
         kMedium},
        {"a loss reported at Max",
         [](NightLevelTest& t) {
             t.night_of(Character::lucia, kMax, 0, 3);
             // night_of always puts the record at from + change. The change is overwritten
             // afterwards to get a record that stands at Max and yet shows a loss.
             t.memory.put(t.watch.records[Character::lucia].address + kRecordChangeWord, -1);
             return t.report(Character::lucia, kMax);
         },
         kMax},
        {"the record's level can't be written",
         [](NightLevelTest& t) {
             const std::uintptr_t record = t.night_of(Character::lucia, kHigh, +1, 3);
             // If the old level can't be put back, returning High would contradict a record that
             // says Max. The game's value goes on and no step may stay queued.
             t.memory.fail_writes_at(record + kRecordLevelWord);
             return t.report(Character::lucia, kMax);
         },
         kMax},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NightLevelTest& test = *this;
        EXPECT_EQ(c.call(test), c.value);
        NightEntry entry;
        EXPECT_FALSE(nights.pop(entry));
    }
}

// A level held with nowhere to queue what the stages get would lose the
// night's step: with the queue full the game's change goes on as it is.
TEST_F(NightLevelTest, WithTheQueueFullTheGamesChangeGoesOn) {
    const NightEntry older{Character::jason, 0, kLow, kLow, false};
    // push returns false once the queue is full, which ends the loop.
    while (nights.push(older)) {
    }
    night_of(Character::lucia, kHigh, +1, 3);
    EXPECT_EQ(report(Character::lucia, kMax), static_cast<std::uint32_t>(kMax));
    // The record must be untouched as well, not only the returned value.
    EXPECT_EQ(level_in_record(Character::lucia), kMax);

    NightEntry entry;
    // The queue holds just the older entries: the report that found no room must not have replaced
    // any of them.
    for (std::uint32_t i = 0; i < NightQueue::kCapacity; ++i) {
        ASSERT_TRUE(nights.pop(entry));
        EXPECT_EQ(entry.character, Character::jason);
    }
    EXPECT_FALSE(nights.pop(entry));
    // With room the same report is held and queued.
    EXPECT_EQ(report(Character::lucia, kMax), static_cast<std::uint32_t>(kHigh));
    // The record still showed the gain after the refused attempt, which is why the repeated report
    // could be held.
    ASSERT_TRUE(nights.pop(entry));
    EXPECT_EQ(entry.character, Character::lucia);
    EXPECT_EQ(entry.delta, +1);
}

TEST(LevelReports, TheTickLearnsTheLevelsOfBothCharactersOldestFirst) {
    testing::RecordingHost host;
    StageModel stages;
    LevelReportRing reports;
    // Lucia is reported twice on purpose: the second line of hers says "was High here", which is
    // true only if the older report was learned first.
    reports.push(level_report(kStatOwner[Character::lucia], kHigh));
    reports.push(level_report(0x0BADF00D, kLow));                // another owner's
    reports.push(level_report(kStatOwner[Character::jason], 4)); // no level
    reports.push(level_report(kStatOwner[Character::jason], kMedium));
    reports.push(level_report(kStatOwner[Character::lucia], kMax));
    learn_reported_levels(reports, stages);
    EXPECT_EQ(host.log,
              (std::vector<std::string>{"Lucia: the game reports fat level High (was ? here)",
                                        "Jason: the game reports fat level Medium (was ? here)",
                                        "Lucia: the game reports fat level Max (was High here)"}));
    std::uint64_t left;
    // The two reports that taught nothing are taken out as well; left in the ring, they would use
    // up its room.
    EXPECT_FALSE(reports.pop(left));
}

} // namespace
} // namespace ampleform
