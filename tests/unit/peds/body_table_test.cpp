/*
 * Checks the table through which one publishing thread hands body values to readers on other
 * threads. A BodyTable::Writer collects records and followed blocks for one frame, and once its
 * scope ends the table answers find and follows from that frame alone. slider_control, tested
 * first, gives a slider's control its muscle flag and a number. The sorted list kIds supplies the
 * ids; limits on entries, pairs and followed blocks are tested, and the last test runs readers
 * against a busy publisher.
 */
#include "peds/body_table.h"
#include "shapes/slider_catalogue.h"

#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <random>
#include <set>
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

// Every first and second control of the slider table, ascending.
std::vector<ControlId> slider_control_ids() {
    // The set sorts the ids and drops repeats, which the binary search and the indexed checks
    // below rely on.
    std::set<ControlId> ids;
    for (const SliderRow& row : slider_rows()) {
        ids.insert(row.first);
        if (row.second != 0)
            ids.insert(row.second);
    }
    return {ids.begin(), ids.end()};
}

const std::vector<ControlId> kIds = slider_control_ids();

TEST(SliderControl, FindsEachControlOfTheSliderTableAndNoOtherId) {
    // Collects the index of each control; as many distinct numbers as distinct ids means that no
    // two controls share one.
    std::set<int> numbers;
    for (const SliderRow& row : slider_rows()) {
        for (const ControlId id : {row.first, row.second}) {
            if (id == 0)
                continue;
            const SliderControl* control = slider_control(id);
            ASSERT_NE(control, nullptr) << std::hex << id;
            EXPECT_EQ(control->muscle, row.kind == SliderKind::muscle) << row.key;
            // A row has at most two controls, hence twice the slider count as the bound.
            EXPECT_LT(control->index, 2 * kSliderCount);
            numbers.insert(control->index);
        }
    }
    EXPECT_EQ(numbers.size(), kIds.size()) << "a number of its own for each";
    EXPECT_EQ(slider_control(0), nullptr);
    // A fixed seed makes the 100000 ids the same on each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int i = 0; i < 100000; ++i) {
        const ControlId id = random();
        if (std::ranges::binary_search(kIds, id))
            continue;
        ASSERT_EQ(slider_control(id), nullptr) << std::hex << id;
    }
}

TEST(BodyTable, HoldsWhatWasPublishedPerBlock) {
    BodyTable table;
    EXPECT_FALSE(table.find(0x5000, kIds[0]).has_value()) << "nothing published yet";
    {
        // The braces matter: the lookups come after the writer is destroyed, when its records are
        // in the table.
        BodyTable::Writer writer(table);
        writer.add(record_of(0x5000, {{kIds[0], 0.5f}, {kIds[1], 0.25f}}));
        writer.add(record_of(0x6000, {{kIds[1], 0.75f}}));
        // A second record for block 0x5000 adds nothing, not even kIds[2], which the first one
        // lacks.
        writer.add(record_of(0x5000, {{kIds[0], 0.9f}, {kIds[2], 0.9f}}));
    }
    EXPECT_EQ(table.find(0x5000, kIds[0]), 0.5f);
    EXPECT_EQ(table.find(0x5000, kIds[1]), 0.25f);
    EXPECT_FALSE(table.find(0x5000, kIds[2]).has_value()) << "the block's first entry decides";
    EXPECT_EQ(table.find(0x6000, kIds[1]), 0.75f);
    EXPECT_FALSE(table.find(0x6000, kIds[0]).has_value()) << "held on one body only";
    EXPECT_FALSE(table.find(0x7000, kIds[0]).has_value());

    { BodyTable::Writer empty(table); }
    EXPECT_FALSE(table.find(0x5000, kIds[0]).has_value()) << "an empty table lets the game through";
    {
        BodyTable::Writer again(table);
        again.add(record_of(0x5000, {{kIds[1], 0.125f}}));
    }
    EXPECT_EQ(table.find(0x5000, kIds[1]), 0.125f);
    EXPECT_FALSE(table.find(0x5000, kIds[0]).has_value()) << "nothing kept from an older frame";
}

TEST(BodyTable, LeavesOutControlsLeftToTheGameRecordsWithoutValuesAndExtraPairs) {
    BodyTable table;
    // Both controls have a written value; kIds[1] is held back because it is also in left_to_game.
    PedRecord left = record_of(0x5000, {{kIds[0], 0.5f}, {kIds[1], 0.25f}});
    left.left_to_game.insert(kIds[1]);
    // Twenty ids no slider drives, below every slider's, then every slider's
    // control: the first 64 pairs end with the 44th of those.
    ControlValues many;
    for (ControlId id = 1; id <= 20; ++id)
        many[id] = static_cast<float>(id);
    for (std::size_t i = 0; i < kIds.size(); ++i)
        many[kIds[i]] = static_cast<float>(100 + i);
    // The counting below rests on these: the twenty low ids must sort before the slider ids, and
    // there must be more than 64 pairs to cut.
    ASSERT_LT(20, kIds.front());
    ASSERT_GT(20 + kIds.size(), 64u);
    {
        BodyTable::Writer writer(table);
        writer.add(record_of(0, {{kIds[0], 1.0f}}));
        writer.add(record_of(0x4000, {}));
        writer.add(left);
        writer.add(record_of(0x8000, many));
    }
    EXPECT_EQ(table.find(0x5000, kIds[0]), 0.5f);
    EXPECT_FALSE(table.find(0x5000, kIds[1]).has_value());
    // Twenty low ids plus kIds[0] to kIds[43] make 64 pairs, and kIds[43] carries 100 + 43;
    // kIds[44] would be the 65th.
    EXPECT_EQ(table.find(0x8000, kIds[43]), 143.0f);
    EXPECT_FALSE(table.find(0x8000, kIds[44]).has_value()) << "64 pairs at most";
    EXPECT_FALSE(table.find(0x8000, 7).has_value()) << "no slider drives it";
}

TEST(BodyTable, KnowsTheBlocksOfEveryRecordPublishedWithOrWithoutValues) {
    using Following = BodyTable::Following;
    BodyTable table;
    EXPECT_EQ(table.follows(0x5000), Following::no) << "nothing published yet";
    {
        BodyTable::Writer writer(table);
        writer.follow(0x5000);
        writer.follow(0);
        writer.add(record_of(0x6000, {{kIds[0], 1.0f}}));
    }
    EXPECT_EQ(table.follows(0x5000), Following::yes);
    EXPECT_EQ(table.follows(0x6000), Following::no) << "an entry of values alone follows nothing";
    EXPECT_EQ(table.follows(0), Following::no);
    {
        BodyTable::Writer many(table);
        for (std::uintptr_t block = 1; block <= 40; ++block)
            many.follow(block * 0x1000);
    }
    EXPECT_EQ(table.follows(0x1000), Following::yes);
    EXPECT_EQ(table.follows(0x5000), Following::yes);
    // After 40 blocks the list has overflowed, and a block not found may be one that was dropped,
    // so the answer turns from no to unknown.
    EXPECT_EQ(table.follows(0x999000), Following::unknown) << "more blocks than the table lists";
}

TEST(BodyTable, SixteenEntriesAtMost) {
    BodyTable table;
    {
        BodyTable::Writer writer(table);
        for (std::uintptr_t block = 1; block <= 20; ++block) {
            // full() is asked before each add: false up to block 16, the last to fit, and true
            // from 17, whose record is then left out.
            EXPECT_EQ(writer.full(), block > 16);
            writer.add(record_of(block * 0x1000, {{kIds[7], 1.0f}}));
        }
    }
    EXPECT_TRUE(table.find(16 * 0x1000, kIds[7]).has_value());
    EXPECT_FALSE(table.find(17 * 0x1000, kIds[7]).has_value());
}

// Readers on other threads only ever see a value the tick published for that
// block, while the tick keeps publishing.
TEST(BodyTable, ReadersSeeOnlyPublishedValuesWhileTheTickPublishes) {
    BodyTable table;
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::atomic<long> found{0};
    // Frame n publishes block b with control i at value b * 1000 + i + n * 1e6.
    auto reader = [&] {
        while (!stop.load()) {
            for (std::uintptr_t block = 1; block <= 4; ++block) {
                for (std::size_t i = 0; i < kIds.size(); i += 9) {
                    const auto value = table.find(block, kIds[i]);
                    // A lookup may come up empty, as it does before the first frame; that is
                    // skipped and not counted as wrong.
                    if (!value)
                        continue;
                    found.fetch_add(1);
                    const long whole = static_cast<long>(*value);
                    // The remainder drops the frame part: 3002018 leaves 2018, which is block 2
                    // and control 18. A value from another block or control would not match.
                    if (whole % 1000000 != static_cast<long>(block * 1000 + i))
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
            // frame % 8 keeps the values near seven million at most, below 2^24, so a float holds
            // them exactly and the reader's cast gives back the same whole number.
            for (std::size_t i = 0; i < kIds.size(); ++i)
                values[kIds[i]] = static_cast<float>(block * 1000 + i + (frame % 8) * 1000000);
            writer.add(record_of(block, values));
        }
    }
    stop = true;
    for (std::thread& thread : readers)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
    // Without a single hit, a wrong count of 0 would prove nothing.
    EXPECT_GT(found.load(), 0);
}

} // namespace
} // namespace ampleform
