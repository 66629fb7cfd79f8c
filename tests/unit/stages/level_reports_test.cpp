#include "stages/level_reports.h"
#include "support/recording_host.h"
#include "unit/stages/record_fakes.h"

#include <gtest/gtest.h>

namespace ampleform {
namespace {

using testing::FakeGameMemory;
using testing::RecordState;

// The moment the game sets a fat level: its record already holds the new
// level and still the change.
class NightLevelTest : public ::testing::Test {
  public: // the cases below call the fixture through a reference
    NightLevelTest() { watch.use_memory(memory); }

    std::uintptr_t night_of(int slot, int from, int change, int extra) {
        stages.records[slot].vanilla = from;
        stages.records[slot].extra = extra;
        return testing::place_record(memory, watch, slot, {from + change, change, 0, true});
    }
    std::uint32_t report(int slot, int value, bool enabled = true) {
        return night_level(kStatOwner[slot], static_cast<std::uint32_t>(value), stages, enabled,
                           watch, nights);
    }
    std::int32_t level_in_record(int slot) const {
        return memory.get<std::int32_t>(watch.records[slot].address + kRecordLevelWord);
    }

    testing::RecordingHost host;
    FakeGameMemory memory;
    StageModel stages;
    NightQueue nights;
    RecordWatch watch;
};

TEST_F(NightLevelTest, AGainAtHighIsHeldAndQueued) {
    night_of(kLucia, kHigh, +1, 3);
    EXPECT_EQ(report(kLucia, kMax), static_cast<std::uint32_t>(kHigh));
    EXPECT_EQ(level_in_record(kLucia), kHigh);
    NightEntry entry;
    ASSERT_TRUE(nights.pop(entry));
    EXPECT_EQ(entry.slot, kLucia);
    EXPECT_EQ(entry.delta, +1);
    EXPECT_EQ(entry.from, kHigh);
    EXPECT_EQ(entry.held, kHigh);
    EXPECT_FALSE(entry.staged);
    EXPECT_FALSE(nights.pop(entry));
}

TEST_F(NightLevelTest, AGainAtHighWithNoRoomLeftIsHeldAllTheSame) {
    night_of(kLucia, kHigh, +1, 11);
    EXPECT_EQ(report(kLucia, kMax), static_cast<std::uint32_t>(kHigh));
    NightEntry entry;
    ASSERT_TRUE(nights.pop(entry));
    EXPECT_EQ(entry.delta, 0);
}

TEST_F(NightLevelTest, AStagedStepDownFromMaxGoesOnAndClearsTheFlag) {
    night_of(kJason, kMax, -1, 2);
    stages.staged_step_down[kJason] = true;
    EXPECT_EQ(report(kJason, kHigh), static_cast<std::uint32_t>(kHigh));
    EXPECT_FALSE(stages.staged_step_down[kJason]);
    EXPECT_EQ(level_in_record(kJason), kHigh) << "nothing written back";
    NightEntry entry;
    ASSERT_TRUE(nights.pop(entry));
    EXPECT_TRUE(entry.staged);
    EXPECT_EQ(entry.held, kHigh);
}

TEST_F(NightLevelTest, ALossWithStagesAddedKeepsTheGamesLevel) {
    night_of(kLucia, kMedium, -1, 2);
    EXPECT_EQ(report(kLucia, kLow), static_cast<std::uint32_t>(kMedium));
    EXPECT_EQ(level_in_record(kLucia), kMedium);
    NightEntry entry;
    ASSERT_TRUE(nights.pop(entry));
    EXPECT_EQ(entry.delta, -1);
}

// Calls that are not the night's change of a followed record go on as they are.
TEST_F(NightLevelTest, OtherCallsGoOnUnchanged) {
    struct Case {
        const char* what;
        std::function<std::uint32_t(NightLevelTest&)> call;
        std::uint32_t value;
    };
    const Case cases[] = {
        {"switched off",
         [](NightLevelTest& t) {
             t.night_of(kLucia, kHigh, +1, 3);
             return t.report(kLucia, kMax, false);
         },
         kMax},
        {"another owner",
         [](NightLevelTest& t) {
             t.night_of(kLucia, kHigh, +1, 3);
             return night_level(0x12345678, kMax, t.stages, true, t.watch, t.nights);
         },
         kMax},
        {"no record followed",
         [](NightLevelTest& t) {
             t.night_of(kLucia, kHigh, +1, 3);
             t.watch.records[kLucia].address = 0;
             return t.report(kLucia, kMax);
         },
         kMax},
        {"the record says another level",
         [](NightLevelTest& t) {
             t.night_of(kLucia, kHigh, +1, 3);
             return t.report(kLucia, kHigh);
         },
         kHigh},
        {"no change in the record",
         [](NightLevelTest& t) {
             t.night_of(kLucia, kMax, 0, 3);
             return t.report(kLucia, kMax);
         },
         kMax},
        {"a loss from Max not staged",
         [](NightLevelTest& t) {
             t.night_of(kLucia, kMax, -1, 3);
             return t.report(kLucia, kHigh);
         },
         kHigh},
        {"a loss at the game's own level",
         [](NightLevelTest& t) {
             t.night_of(kLucia, kHigh, -1, 0);
             return t.report(kLucia, kMedium);
         },
         kMedium},
        {"a loss reported at Max",
         [](NightLevelTest& t) {
             t.night_of(kLucia, kMax, 0, 3);
             t.memory.put(t.watch.records[kLucia].address + kRecordChangeWord, -1);
             return t.report(kLucia, kMax);
         },
         kMax},
        {"the record's level can't be written",
         [](NightLevelTest& t) {
             const std::uintptr_t record = t.night_of(kLucia, kHigh, +1, 3);
             t.memory.fail_writes_at(record + kRecordLevelWord);
             return t.report(kLucia, kMax);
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

TEST(LevelReports, TheTickLearnsTheLevelsOfBothCharactersOldestFirst) {
    testing::RecordingHost host;
    StageModel stages;
    LevelReportRing reports;
    reports.push(level_report(kStatOwner[kLucia], kHigh));
    reports.push(level_report(0x0BADF00D, kLow));      // another owner's
    reports.push(level_report(kStatOwner[kJason], 4)); // no level
    reports.push(level_report(kStatOwner[kJason], kMedium));
    reports.push(level_report(kStatOwner[kLucia], kMax));
    learn_reported_levels(reports, stages);
    EXPECT_EQ(host.log,
              (std::vector<std::string>{"Lucia: the game reports fat level High (was ? here)",
                                        "Jason: the game reports fat level Medium (was ? here)",
                                        "Lucia: the game reports fat level Max (was High here)"}));
    std::uint64_t left;
    EXPECT_FALSE(reports.pop(left));
}

} // namespace
} // namespace ampleform
