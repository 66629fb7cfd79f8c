/*
 * Takes each row of one table through two steps: decide_night turns a level change into the level
 * the game is told and perhaps an entry, then StageModel::apply_night_step applies that entry to a
 * fresh model. One row describes both, so the reported level and the resulting stages are checked
 * against the same input. A change that goes through has no entry and ends after the first step.
 */
#include "stages/night_rules.h"
#include "stages/stage_model.h"
#include "support/recording_host.h"

#include <gtest/gtest.h>

namespace ampleform {
namespace {

// delta, held, the two after values and log_line are read only in rows where queued is true;
// staged is checked in every row.
struct NightCase {
    const char* what;
    int from, change, extra;
    bool staged_flag;
    // What the game is told and what the queue gets.
    int reported;
    bool queued;
    int delta, held;
    bool staged;
    // After the tick applies the entry.
    int vanilla_after, extra_after;
    const char* log_line;
};

// At High, extra 10 still grows to 11, but at 11 the entry is queued with delta 0: the night is
// held and logged, and extra stays 11.
const NightCase kNightCases[] = {
    {"gain at High becomes a stage", kHigh, +1, 4, false, kHigh, true, +1, kHigh, false, kHigh, 5,
     "Lucia: the game went High -> Max at night: held at High, extra +1 -> 5"},
    {"gain at High with extra 10 still adds", kHigh, +1, 10, false, kHigh, true, +1, kHigh, false,
     kHigh, 11, "Lucia: the game went High -> Max at night: held at High, extra +1 -> 11"},
    {"gain at High with extra 11 adds none", kHigh, +1, 11, false, kHigh, true, 0, kHigh, false,
     kHigh, 11, "Lucia: the game went High -> Max at night: held at High, extra +0 -> 11"},
    {"gain from Low goes through", kLow, +1, 3, false, kMedium, false, 0, 0, false, 0, 0, nullptr},
    {"gain from Medium goes through", kMedium, +1, 0, false, kHigh, false, 0, 0, false, 0, 0,
     nullptr},
    {"staged step down from Max keeps the stage", kMax, -1, 2, true, kHigh, true, 0, kHigh, true,
     kHigh, 3, "Lucia: Max -> High staged by the mod: extra 3 (stage kept)"},
    {"unstaged step down from Max goes through", kMax, -1, 2, false, kHigh, false, 0, 0, false, 0,
     0, nullptr},
    {"loss at Medium with stages takes one", kMedium, -1, 2, false, kMedium, true, -1, kMedium,
     false, kMedium, 1,
     "Lucia: the game went Medium -> Low at night: held at Medium, extra -1 -> 1"},
    {"loss at High with stages takes one", kHigh, -1, 1, false, kHigh, true, -1, kHigh, false,
     kHigh, 0, "Lucia: the game went High -> Medium at night: held at High, extra -1 -> 0"},
    {"loss at Medium without stages goes through", kMedium, -1, 0, false, kLow, false, 0, 0, false,
     0, 0, nullptr},
    {"loss at High below the game's level goes through", kHigh, -1, -2, false, kMedium, false, 0, 0,
     false, 0, 0, nullptr},
};

TEST(NightRules, DecideWhatTheGameIsToldAndWhatTheStagesGet) {
    for (const NightCase& c : kNightCases) {
        SCOPED_TRACE(c.what);
        const NightDecision decision =
            decide_night(Character::lucia, c.from, c.change, c.extra, c.staged_flag);
        EXPECT_EQ(decision.reported_level, c.reported);
        // A staged step is queued without being held: the level does drop from Max to High, and
        // the flag is cleared instead.
        EXPECT_EQ(decision.held, c.queued && !c.staged);
        EXPECT_EQ(decision.clear_staged_step_down, c.staged);
        ASSERT_EQ(decision.entry.has_value(), c.queued);
        // Rows without an entry must leave here: there is no entry to read, and their log_line is
        // null, which std::string cannot be built from.
        if (!c.queued)
            continue;
        EXPECT_EQ(decision.entry->character, Character::lucia);
        EXPECT_EQ(decision.entry->delta, c.delta);
        EXPECT_EQ(decision.entry->from, c.from);
        EXPECT_EQ(decision.entry->held, c.held);
        EXPECT_EQ(decision.entry->staged, c.staged);

        testing::RecordingHost host;
        StageModel model;
        model.records[Character::lucia].vanilla.store(c.from);
        model.records[Character::lucia].extra.store(c.extra);
        model.apply_night_step(*decision.entry);
        EXPECT_EQ(model.records[Character::lucia].vanilla, c.vanilla_after);
        EXPECT_EQ(model.records[Character::lucia].extra, c.extra_after);
        EXPECT_TRUE(model.dirty);
        EXPECT_EQ(host.log, std::vector<std::string>{c.log_line});
    }
}

} // namespace
} // namespace ampleform
