/*
 * Exercises WeightEntries, a small store of weight pairs that several threads may fill at once. A
 * writer takes an entry, writes its record and then marks it filled; take gives null for a repeat
 * of the previous call's pair or once eight entries are gone, and filled_entry gives an entry only
 * after it is marked. The helpers record and filled_pairs do the writing and reading for the tests
 * of the store. The last test checks the log line made from one entry.
 */
#include "gameui/weight_entries.h"
#include "support/recording_host.h"

#include <atomic>
#include <gtest/gtest.h>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace ampleform {
namespace {

// Takes and fills an entry whose record is its first byte, as the hook does.
bool record(WeightEntries& entries, std::int32_t shown, std::int32_t new_weight,
            std::uint8_t first = 0) {
    WeightEntry* entry = entries.take(shown, new_weight);
    if (entry == nullptr)
        return false;
    // The record has to be complete before filled() is called, because from then on a reader may
    // get the entry.
    entry->record[0] = first;
    entries.filled(entry);
    return true;
}

std::vector<std::pair<int, int>> filled_pairs(const WeightEntries& entries) {
    std::vector<std::pair<int, int>> pairs;
    // Reading stops at the first entry not yet filled, so the size of pairs doubles as the next
    // index, and a filled entry behind a gap is not reached.
    while (const WeightEntry* entry = entries.filled_entry(pairs.size()))
        pairs.emplace_back(entry->shown, entry->new_weight);
    return pairs;
}

TEST(WeightEntries, ThePairOfThePreviousCallIsNotTakenAgain) {
    WeightEntries entries;
    EXPECT_TRUE(record(entries, 150, 225));
    EXPECT_FALSE(record(entries, 150, 225));
    EXPECT_TRUE(record(entries, -1, 0));
    EXPECT_TRUE(record(entries, 150, 225)) << "not the previous call's pair any more";
    EXPECT_EQ(filled_pairs(entries),
              (std::vector<std::pair<int, int>>{{150, 225}, {-1, 0}, {150, 225}}));
}

// The first call has no previous one, whatever the pair.
TEST(WeightEntries, TheFirstCallIsTakenEvenWithAPairOfZeros) {
    WeightEntries entries;
    EXPECT_TRUE(record(entries, 0, 0));
    EXPECT_FALSE(record(entries, 0, 0));
}

TEST(WeightEntries, OnlyTheFirstEightAreKept) {
    WeightEntries entries;
    // Pairs 100 to 107 use up the eight places; from 108 on nothing is taken although each pair is
    // new.
    for (int pounds = 100; pounds < 120; ++pounds)
        EXPECT_EQ(record(entries, pounds, pounds), pounds < 108) << pounds;
    const auto pairs = filled_pairs(entries);
    ASSERT_EQ(pairs.size(), WeightEntries::kCapacity);
    EXPECT_EQ(pairs.back(), std::make_pair(107, 107));
}

TEST(WeightEntries, AnEntryTakenButNotFilledIsNotReadYet) {
    WeightEntries entries;
    WeightEntry* first = entries.take(150, 150);
    ASSERT_TRUE(record(entries, 160, 160));
    // The place is fixed when an entry is taken: the second is readable at index 1 while index 0
    // still gives null.
    EXPECT_EQ(entries.filled_entry(0), nullptr);
    EXPECT_NE(entries.filled_entry(1), nullptr);
    entries.filled(first);
    EXPECT_EQ(filled_pairs(entries).size(), 2u);
}

// Game threads building pages at once: eight entries, each a pair one of
// them took, and none of them twice.
TEST(WeightEntries, ThreadsTakingAtOnceFillEightDistinctEntries) {
    WeightEntries entries;
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            while (!go)
                std::this_thread::yield();
            // Thread 3 at i = 7 records 3007 and 7, so the 400 pairs all differ, and the remainder
            // by 1000 tells whether both halves came from one take.
            for (int i = 0; i < 50; ++i)
                record(entries, 1000 * t + i, i);
        });
    go = true;
    for (std::thread& thread : threads)
        thread.join();
    const auto pairs = filled_pairs(entries);
    EXPECT_EQ(pairs.size(), WeightEntries::kCapacity);
    EXPECT_EQ(std::set(pairs.begin(), pairs.end()).size(), pairs.size());
    for (const auto& [shown, new_weight] : pairs)
        EXPECT_EQ(shown % 1000, new_weight);
}

TEST(WeightEntries, AreLoggedWithTheFirstTwelveWordsOfTheirRecord) {
    const testing::RecordingHost host;
    WeightEntry entry;
    entry.shown = 150;
    entry.new_weight = 225;
    // Bytes 0 to 3 hold 0, 1, 2, 3 and read as the little-endian word 0x03020100, logged as
    // 3020100 without its leading zero.
    for (std::size_t i = 0; i < entry.record.size(); ++i)
        entry.record[i] = static_cast<std::uint8_t>(i);
    entry.record[8] = 1;
    entry.record[9] = entry.record[10] = entry.record[11] = 0;
    log_weight_entry(entry);
    entry.shown = -1;
    // As a signed number 0x80000004 is -2147483648 + 4, which the log must show with its sign.
    entry.new_weight = static_cast<std::int32_t>(0x80000004);
    log_weight_entry(entry);
    EXPECT_EQ(host.log,
              (std::vector<std::string>{
                  "the page's weight: 150 lb shown as 225 (values 3020100 7060504 1 F0E0D0C | "
                  "13121110 17161514 1B1A1918 1F1E1D1C | 23222120 27262524 2B2A2928 2F2E2D2C)",
                  "the page's weight: -1 lb shown as -2147483644 (values 3020100 7060504 1 "
                  "F0E0D0C | 13121110 17161514 1B1A1918 1F1E1D1C | 23222120 27262524 2B2A2928 "
                  "2F2E2D2C)"}));
}

} // namespace
} // namespace ampleform
