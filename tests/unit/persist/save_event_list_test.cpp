/*
 * Fills a SaveEventList with add, empties it with take and checks which events come out and in
 * what order. The list holds 64 events; when more arrive the oldest give way, and a take leaves it
 * empty for the next round. Most tests number the slots upwards, so a lost or misplaced event
 * shows in the slot sequence.
 */
#include "persist/save_event_list.h"

#include <gtest/gtest.h>
#include <vector>

namespace ampleform {
namespace {

std::vector<std::int32_t> slots_of(const SaveEventList::Batch& batch) {
    std::vector<std::int32_t> slots;
    for (const SaveEvent& event : batch.view())
        slots.push_back(event.slot);
    return slots;
}

std::vector<std::int32_t> slot_range(std::int32_t first, std::int32_t end) {
    std::vector<std::int32_t> slots;
    for (std::int32_t slot = first; slot < end; ++slot)
        slots.push_back(slot);
    return slots;
}

TEST(SaveEventList, GivesEverythingOldestFirstAndIsLeftEmpty) {
    SaveEventList list;
    list.add({true, 3, 1000});
    list.add({false, 9999, 1001});
    // A time far beyond 32 bits must come back whole.
    list.add({true, 0, 0xFFFFFFFFFFFFull});
    const SaveEventList::Batch batch = list.take();
    ASSERT_EQ(batch.count, 3u);
    EXPECT_TRUE(batch.events[0].read);
    EXPECT_EQ(batch.events[0].time_ms, 1000u);
    EXPECT_FALSE(batch.events[1].read);
    EXPECT_EQ(batch.events[1].slot, 9999);
    EXPECT_EQ(batch.events[2].time_ms, 0xFFFFFFFFFFFFull);
    EXPECT_EQ(list.take().count, 0u);
}

TEST(SaveEventList, KeepsTheLatest64WhenMoreArrive) {
    SaveEventList list;
    for (std::int32_t slot = 0; slot < 64; ++slot)
        list.add({true, slot, 0});
    EXPECT_EQ(slots_of(list.take()), slot_range(0, 64)) << "64 fit";

    for (std::int32_t slot = 0; slot < 70; ++slot)
        list.add({true, slot, 0});
    EXPECT_EQ(slots_of(list.take()), slot_range(6, 70)) << "the six oldest were dropped";
}

TEST(SaveEventList, StartsAfreshAfterATakeThatLeftItPartlyFull) {
    SaveEventList list;
    for (std::int32_t slot = 0; slot < 40; ++slot)
        list.add({false, slot, 0});
    list.take();
    for (std::int32_t slot = 100; slot < 230; ++slot)
        list.add({false, slot, 0});
    // Slots 100 to 229 are 130 events, so the first 66 are dropped and 166 to 229 remain, whatever
    // position the earlier 40 left the list in.
    EXPECT_EQ(slots_of(list.take()), slot_range(166, 230));
    list.add({true, 7, 5});
    EXPECT_EQ(slots_of(list.take()), std::vector<std::int32_t>{7});
}

} // namespace
} // namespace ampleform
