/*
 * Fills the queue past its capacity and drains it again, checking that entries leave in the order
 * they came and that a drained queue accepts more.
 */
#include "stages/night_queue.h"
#include "stages/stage_names.h"

#include <gtest/gtest.h>

namespace ampleform {
namespace {

TEST(NightQueue, KeepsTheOldestSixteenInOrder) {
    NightQueue queue;
    NightEntry entry;
    EXPECT_FALSE(queue.pop(entry));
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(queue.push({Character::lucia, i, 2, 2, false}), i < 16) << i;
    // Pushes 16 to 19 were refused, so none of them appears here.
    for (int i = 0; i < 16; ++i) {
        ASSERT_TRUE(queue.pop(entry));
        EXPECT_EQ(entry.delta, i);
    }
    EXPECT_FALSE(queue.pop(entry));
    EXPECT_TRUE(queue.push({Character::jason, 7, 3, 2, true})) << "room again";
    ASSERT_TRUE(queue.pop(entry));
    EXPECT_EQ(entry.character, Character::jason);
    EXPECT_TRUE(entry.staged);
}

} // namespace
} // namespace ampleform
