/*
 * Checks the ring that takes setter reports and hands them out in a drain, in the order they were
 * put. The tests fill it to capacity with numbered reports, then drain it and compare what comes
 * out with the numbers put in.
 */
#include "peds/setter_ring.h"

#include <gtest/gtest.h>
#include <memory>

namespace ampleform {
namespace {

SetterReport report_of(std::uint32_t n) {
    return {0x10000u + n, 0x20000u + n, n, static_cast<float>(n), (n & 1) != 0};
}

TEST(SetterRing, CountsWhatAFullRingRefusesUntilTheNextDrain) {
    auto ring = std::make_unique<SetterRing>();
    for (std::uint32_t n = 0; n < SetterRing::kCapacity; ++n)
        ASSERT_TRUE(ring->put(report_of(n)));
    // A full ring drops the new report and keeps the old ones: the drain below still gets 0 up to
    // the capacity less one.
    EXPECT_FALSE(ring->put(report_of(99990)));
    EXPECT_FALSE(ring->put(report_of(99991)));
    EXPECT_EQ(ring->overflow(), 2u);

    std::uint32_t next = 0;
    ring->drain([&](const SetterReport& report) {
        EXPECT_EQ(report.block, 0x10000u + next);
        EXPECT_EQ(report.caller, 0x20000u + next);
        EXPECT_EQ(report.id, next);
        EXPECT_EQ(report.value, static_cast<float>(next));
        EXPECT_EQ(report.replaced, (next & 1) != 0);
        ++next;
    });
    EXPECT_EQ(next, SetterRing::kCapacity);
    EXPECT_EQ(ring->overflow(), 0u);
}

// Game threads that keep writing while the tick drains cannot hold it there.
TEST(SetterRing, ADrainTakesAtMostARingsWorth) {
    auto ring = std::make_unique<SetterRing>();
    for (std::uint32_t n = 0; n < SetterRing::kCapacity; ++n)
        ASSERT_TRUE(ring->put(report_of(n)));
    std::uint32_t taken = 0;
    ring->drain([&](const SetterReport& report) {
        // The ring is full when the drain starts, so a report's place has to be free by the time
        // it is handed over, or the first put here would be refused.
        EXPECT_TRUE(ring->put(report_of(report.id + SetterRing::kCapacity)));
        ++taken;
    });
    EXPECT_EQ(taken, SetterRing::kCapacity);

    std::uint32_t next = SetterRing::kCapacity;
    ring->drain([&](const SetterReport& report) { EXPECT_EQ(report.id, next++); });
    EXPECT_EQ(next, 2 * SetterRing::kCapacity) << "the ones written meanwhile wait for the next";
}

} // namespace
} // namespace ampleform
