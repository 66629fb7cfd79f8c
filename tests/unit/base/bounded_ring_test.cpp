#include "base/bounded_ring.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <gtest/gtest.h>
#include <limits>
#include <span>
#include <thread>
#include <vector>

namespace ampleform {
namespace {

constexpr std::uint32_t kLastNumber = std::numeric_limits<std::uint32_t>::max();

// A run of pushes or pops.
struct Step {
    enum Kind { push, pop } kind;
    std::uint32_t times;
};

std::vector<Step> one_in_one_out(std::uint32_t times) {
    std::vector<Step> steps;
    for (std::uint32_t i = 0; i < times; ++i) {
        steps.push_back({Step::push, 1});
        steps.push_back({Step::pop, 1});
    }
    return steps;
}

// Every push and pop checked against a plain queue that holds at most Capacity.
template <std::uint32_t Capacity>
void follow_steps(std::uint32_t first_number, std::span<const Step> steps) {
    BoundedRing<std::uint32_t, Capacity> ring(first_number);
    std::deque<std::uint32_t> expected;
    std::uint32_t next_value = 0;
    for (const Step& step : steps) {
        for (std::uint32_t i = 0; i < step.times; ++i) {
            if (step.kind == Step::push) {
                const bool room = expected.size() < Capacity;
                ASSERT_EQ(ring.push(next_value), room) << "push of " << next_value;
                if (room)
                    expected.push_back(next_value);
                ++next_value;
            } else {
                std::uint32_t taken = 0;
                ASSERT_EQ(ring.pop(taken), !expected.empty()) << "pop after " << next_value;
                if (!expected.empty()) {
                    EXPECT_EQ(taken, expected.front());
                    expected.pop_front();
                }
            }
        }
    }
}

struct RingSize {
    const char* what;
    void (*follow)(std::uint32_t first_number, std::span<const Step> steps);
    std::uint32_t capacity;
};

// The sizes the plug-in uses, and the smallest.
const RingSize kSizes[] = {
    {"one", follow_steps<1>, 1},
    {"two", follow_steps<2>, 2},
    {"night queue's", follow_steps<16>, 16},
    {"level reports'", follow_steps<64>, 64},
    {"setter reports'", follow_steps<8192>, 8192},
};

// Each pattern from entry number 0, from just before the end of the numbers'
// range (crossing it on the way) and from the very last number.
TEST(BoundedRing, KeepsTheOldestEntriesInOrderAndRefusesOnlyWhenFull) {
    for (const RingSize& size : kSizes) {
        const std::uint32_t c = size.capacity;
        const struct {
            const char* what;
            std::vector<Step> steps;
        } patterns[] = {
            {"nothing to take", {{Step::pop, 2}}},
            {"filled past full, then emptied", {{Step::push, c + 3}, {Step::pop, c + 1}}},
            {"room again after a full ring",
             {{Step::push, c + 1}, {Step::pop, 1}, {Step::push, 2}, {Step::pop, c + 1}}},
            {"one in, one out for three laps", one_in_one_out(3 * c)},
            {"half, then full across the end of the slots",
             {{Step::push, c / 2 + 1}, {Step::pop, c / 2}, {Step::push, c}, {Step::pop, c + 1}}},
        };
        for (const std::uint32_t first : {0u, kLastNumber - c / 2, kLastNumber}) {
            for (const auto& pattern : patterns) {
                SCOPED_TRACE(::testing::Message() << "the " << size.what << " ring, "
                                                  << pattern.what << ", from " << first);
                size.follow(first, pattern.steps);
            }
        }
    }
}

// A producer that takes its slot before it knows its entry: the consumer
// waits at the slot, passes over it once given up, and its room counts as
// taken until then.
TEST(BoundedRing, ASlotTakenIsWaitedForAndOneGivenUpIsPassedOver) {
    BoundedRing<int, 2> ring;
    const std::optional<std::uint32_t> taken = ring.take_slot();
    ASSERT_TRUE(taken);
    ASSERT_TRUE(ring.push(7));
    EXPECT_FALSE(ring.take_slot()) << "full";
    int entry = 0;
    EXPECT_FALSE(ring.pop(entry)) << "the oldest slot is not filled yet";
    ring.give_up(*taken);
    ASSERT_TRUE(ring.pop(entry));
    EXPECT_EQ(entry, 7);
    EXPECT_FALSE(ring.pop(entry));

    const std::optional<std::uint32_t> filled = ring.take_slot();
    ASSERT_TRUE(filled);
    ring.fill(*filled, 8);
    ASSERT_TRUE(ring.pop(entry));
    EXPECT_EQ(entry, 8);
}

// Holds the next producer that reaches the pause there until released.
struct HeldProducer {
    static inline std::atomic<bool> hold_next{false};
    static inline std::atomic<bool> holding{false};
    static inline std::atomic<bool> released{false};

    static void between_reads() {
        if (!hold_next.exchange(false))
            return;
        holding = true;
        while (!released)
            std::this_thread::yield();
    }
};

// A producer delayed between its two reads while the others push and the
// tick takes their entries: the ring never held more than one entry.
TEST(BoundedRing, AProducerDelayedBetweenItsReadsFindsTheRoomThereIs) {
    BoundedRing<std::uint32_t, 4, HeldProducer> ring;
    HeldProducer::hold_next = true;
    bool pushed = false;
    std::thread delayed([&] { pushed = ring.push(99); });
    while (!HeldProducer::holding)
        std::this_thread::yield();
    std::uint32_t taken = 0;
    for (std::uint32_t i = 0; i < 10; ++i) {
        ASSERT_TRUE(ring.push(i));
        ASSERT_TRUE(ring.pop(taken));
    }
    HeldProducer::released = true;
    delayed.join();
    EXPECT_TRUE(pushed) << "refused as full with three slots free";
    ASSERT_TRUE(ring.pop(taken));
    EXPECT_EQ(taken, 99u);
    EXPECT_FALSE(ring.pop(taken));
}

// An entry that shows when it was torn or mixed up with another.
struct Report {
    std::uint32_t producer = 0;
    std::uint32_t sequence = 0;
    std::uint64_t check = 0;
};

std::uint64_t check_of(std::uint32_t producer, std::uint32_t sequence) {
    return (std::uint64_t{producer} << 32 | sequence) * 0x9E3779B97F4A7C15ull;
}

constexpr std::uint32_t kProducers = 8;
constexpr std::uint32_t kEach = 20000;

// Producers on their own threads, the consumer on this one. With a limit,
// each producer waits while that many of its entries are in the ring, so the
// ring never fills and no push may be refused; without one, a refused push
// is tried again. Every entry arrives whole, once, in its producer's order.
void run_producers(std::uint32_t waiting_limit) {
    auto ring = std::make_unique<BoundedRing<Report, 64>>();
    std::atomic<std::uint32_t> taken[kProducers] = {};
    std::atomic<std::uint32_t> refused{0};
    std::vector<std::thread> producers;
    for (std::uint32_t p = 0; p < kProducers; ++p)
        producers.emplace_back([&, p] {
            for (std::uint32_t n = 0; n < kEach; ++n) {
                while (waiting_limit != 0 && n - taken[p].load() >= waiting_limit)
                    std::this_thread::yield();
                while (!ring->push({p, n, check_of(p, n)})) {
                    refused.fetch_add(1);
                    std::this_thread::yield();
                }
            }
        });
    std::uint32_t all = 0;
    Report report;
    while (all < kProducers * kEach) {
        if (!ring->pop(report)) {
            std::this_thread::yield();
            continue;
        }
        ASSERT_LT(report.producer, kProducers);
        ASSERT_EQ(report.check, check_of(report.producer, report.sequence)) << "torn";
        ASSERT_EQ(report.sequence, taken[report.producer].load()) << "lost, twice or out of order";
        taken[report.producer].fetch_add(1);
        ++all;
    }
    for (std::thread& producer : producers)
        producer.join();
    EXPECT_FALSE(ring->pop(report));
    if (waiting_limit != 0) {
        EXPECT_EQ(refused.load(), 0u) << "refused while the ring had room";
    }
}

TEST(BoundedRing, EntriesOfManyProducersArriveWholeOnceAndInOrder) {
    run_producers(0);
}

TEST(BoundedRing, ProducersThatNeverFillTheRingAreNeverRefused) {
    run_producers(64 / kProducers);
}

} // namespace
} // namespace ampleform
