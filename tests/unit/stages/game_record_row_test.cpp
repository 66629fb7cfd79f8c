/*
 * Checks the text that shows each character's fat level from the followed records, with the
 * pending change beside it. The line is built from the watch and the memory behind it.
 */
#include "stages/game_record_row.h"
#include "unit/stages/record_fakes.h"

#include <gtest/gtest.h>

namespace ampleform {
namespace {

using testing::FakeGameMemory;

TEST(GameRecordRow, NamesTheLevelTakenAndTheChangeTonight) {
    FakeGameMemory memory;
    RecordWatch watch;
    watch.use_memory(memory);
    EXPECT_EQ(game_record_line(watch), "Lucia: not found, Jason: not found");
    watch.search.looking = true;
    EXPECT_EQ(game_record_line(watch), "Lucia: looking, Jason: looking");

    struct Case {
        int level, change;
        const char* line;
    };
    // The level shown already includes the change where it is taken in advance: High +1 reads Max
    // and Medium -1 reads Low, while High -1 still reads High.
    const Case cases[] = {
        {kHigh, +1, "Lucia: Max (+1 tonight), Jason: looking"},
        {kMax, +1, "Lucia: Max (+1 tonight), Jason: looking"},
        {kHigh, -1, "Lucia: High (-1 tonight), Jason: looking"},
        {kMedium, -1, "Lucia: Low (-1 tonight), Jason: looking"},
        {kLow, 0, "Lucia: Low, Jason: looking"},
    };
    for (const Case& c : cases) {
        testing::place_record(memory, watch, Character::lucia, {c.level, c.change, 2, true});
        EXPECT_EQ(game_record_line(watch), c.line);
    }

    testing::place_record(memory, watch, Character::jason, {kMedium, 0, 0, false});
    watch.search.looking = false;
    // The address is still held, but the identity there is now Jason's, so the record must not be
    // shown as Lucia's.
    memory.put(watch.records[Character::lucia].address,
               kCharacterIdentity[Character::jason]); // no longer hers
    EXPECT_EQ(game_record_line(watch), "Lucia: not found, Jason: Medium");
}

TEST(GameRecordRow, WithoutMemoryToReadNoRecordIsShown) {
    RecordWatch watch;
    // An address alone is not enough: with no memory set, nothing can be read through it.
    watch.records[Character::lucia].address.store(0x12345678);
    EXPECT_EQ(game_record_line(watch), "Lucia: not found, Jason: not found");
}

} // namespace
} // namespace ampleform
