#include "peds/setter_ring.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace ampleform {
namespace {

SetterReport report_of(std::uint32_t n) {
    return {0x10000u + n, 0x20000u + n, n, static_cast<float>(n), (n & 1) != 0};
}

TEST(SetterRing, KeepsAFullRingAndCountsTheRestAsOverflow) {
    auto ring = std::make_unique<SetterRing>();
    for (std::uint32_t n = 0; n < SetterRing::kCapacity; ++n)
        EXPECT_TRUE(ring->put(report_of(n)));
    EXPECT_FALSE(ring->put(report_of(99999)));
    EXPECT_EQ(ring->overflow(), 1u);

    std::uint32_t next = 0;
    ring->drain([&](const SetterReport& report) {
        EXPECT_EQ(report.id, next);
        EXPECT_EQ(report.block, 0x10000u + next);
        ++next;
    });
    EXPECT_EQ(next, SetterRing::kCapacity);
    EXPECT_EQ(ring->overflow(), 0u);

    // Room again after the drain, and the order goes on across the wrap.
    EXPECT_TRUE(ring->put(report_of(5)));
    int taken = 0;
    ring->drain([&](const SetterReport& report) {
        EXPECT_EQ(report.id, 5u);
        ++taken;
    });
    EXPECT_EQ(taken, 1);
}

TEST(SetterRing, ReportsFromManyThreadsArriveWholeAndNoneTwice) {
    auto ring = std::make_unique<SetterRing>();
    constexpr std::uint32_t kThreads = 8, kEach = 20000;
    std::vector<std::thread> writers;
    for (std::uint32_t t = 0; t < kThreads; ++t)
        writers.emplace_back([&ring, t] {
            for (std::uint32_t n = 0; n < kEach; ++n)
                while (!ring->put(report_of(t * kEach + n)))
                    std::this_thread::yield();
        });
    std::vector<int> seen(kThreads * kEach, 0);
    std::uint32_t taken = 0;
    auto take = [&](const SetterReport& report) {
        const std::uint32_t n = report.id;
        ASSERT_LT(n, seen.size());
        EXPECT_EQ(report.block, 0x10000u + n);
        EXPECT_EQ(report.caller, 0x20000u + n);
        EXPECT_EQ(report.value, static_cast<float>(n));
        EXPECT_EQ(report.replaced, (n & 1) != 0);
        ++seen[n];
        ++taken;
    };
    while (taken < kThreads * kEach)
        ring->drain(take);
    for (std::thread& thread : writers)
        thread.join();
    ring->drain(take);
    for (int count : seen)
        ASSERT_EQ(count, 1);
}

} // namespace
} // namespace ampleform
