#include "peds/body_table.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace ampleform {
namespace {

PedRecord record_of(std::uintptr_t block, ControlValues written) {
    PedRecord record;
    record.block = block;
    record.written = std::move(written);
    return record;
}

TEST(BodyTable, HoldsWhatWasPublishedPerBlock) {
    BodyTable table;
    EXPECT_FALSE(table.find(0x5000, 1).has_value()) << "nothing published yet";
    {
        BodyTable::Writer writer(table);
        writer.add(record_of(0x5000, {{1, 0.5f}, {2, 0.25f}}));
        writer.add(record_of(0x6000, {{2, 0.75f}}));
    }
    EXPECT_EQ(table.find(0x5000, 1), 0.5f);
    EXPECT_EQ(table.find(0x5000, 2), 0.25f);
    EXPECT_EQ(table.find(0x6000, 2), 0.75f);
    EXPECT_FALSE(table.find(0x6000, 1).has_value()) << "held on one body only";
    EXPECT_FALSE(table.find(0x7000, 1).has_value());

    { BodyTable::Writer empty(table); }
    EXPECT_FALSE(table.find(0x5000, 1).has_value()) << "an empty table lets the game through";
}

TEST(BodyTable, LeavesOutControlsLeftToTheGameRecordsWithoutValuesAndExtraPairs) {
    BodyTable table;
    PedRecord left = record_of(0x5000, {{1, 0.5f}, {2, 0.25f}});
    left.left_to_game.insert(2);
    ControlValues many;
    for (ControlId id = 1; id <= 70; ++id)
        many[id] = static_cast<float>(id);
    {
        BodyTable::Writer writer(table);
        writer.add(record_of(0, {{1, 1.0f}}));
        writer.add(record_of(0x4000, {}));
        writer.add(left);
        writer.add(record_of(0x8000, many));
    }
    EXPECT_EQ(table.find(0x5000, 1), 0.5f);
    EXPECT_FALSE(table.find(0x5000, 2).has_value());
    EXPECT_EQ(table.find(0x8000, 64), 64.0f);
    EXPECT_FALSE(table.find(0x8000, 65).has_value()) << "64 pairs at most";
}

TEST(BodyTable, SixteenEntriesAtMost) {
    BodyTable table;
    {
        BodyTable::Writer writer(table);
        for (std::uintptr_t block = 1; block <= 20; ++block) {
            EXPECT_EQ(writer.full(), block > 16);
            writer.add(record_of(block * 0x1000, {{7, 1.0f}}));
        }
    }
    EXPECT_TRUE(table.find(16 * 0x1000, 7).has_value());
    EXPECT_FALSE(table.find(17 * 0x1000, 7).has_value());
}

// Readers on other threads only ever see a value the tick published for that
// block, while the tick keeps publishing.
TEST(BodyTable, ReadersSeeOnlyPublishedValuesWhileTheTickPublishes) {
    BodyTable table;
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::atomic<long> found{0};
    // Frame n publishes block b with control c at value b * 1000 + c + n * 1e6.
    auto reader = [&] {
        while (!stop.load()) {
            for (std::uintptr_t block = 1; block <= 4; ++block) {
                for (ControlId id = 1; id <= 64; id += 9) {
                    const auto value = table.find(block, id);
                    if (!value)
                        continue;
                    found.fetch_add(1);
                    const long whole = static_cast<long>(*value);
                    if (whole % 1000000 != static_cast<long>(block * 1000 + id))
                        wrong.fetch_add(1);
                }
            }
        }
    };
    std::vector<std::thread> readers;
    for (int i = 0; i < 8; ++i)
        readers.emplace_back(reader);
    for (int frame = 0; frame < 3000; ++frame) {
        BodyTable::Writer writer(table);
        for (std::uintptr_t block = 1; block <= 4; ++block) {
            ControlValues values;
            for (ControlId id = 1; id <= 64; ++id)
                values[id] = static_cast<float>(block * 1000 + id + (frame % 8) * 1000000);
            writer.add(record_of(block, values));
        }
    }
    stop = true;
    for (std::thread& thread : readers)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_GT(found.load(), 0);
}

} // namespace
} // namespace ampleform
