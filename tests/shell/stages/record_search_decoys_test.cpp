// The record search through a gigabyte of memory full of near misses. The
// decoys are made once for all the tests of this suite in a process.
#include "decoy_memory.h"
#include "fitness_records.h"
#include "stages/record_search.h"
#include "stages/search_thread.h"
#include "support/recording_host.h"

#include <gtest/gtest.h>
#include <memory>

namespace ampleform {
namespace {

// A fixed time instead of the clock's: the decoys and the search window are both made from it, so
// they agree on every run.
constexpr std::uint32_t kNow = 1'700'000'000;

class RecordSearchThroughDecoys : public ::testing::Test {
  protected:
    // Filling a gigabyte is slow, so the decoys are made once and shared, while the records are
    // placed anew for each test.
    static void SetUpTestSuite() { decoys_ = std::make_unique<standin::DecoyMemory>(kNow); }
    static void TearDownTestSuite() { decoys_.reset(); }

    // The records above the lowest hint searched around, wherever the decoys
    // and earlier tests' memory lie.
    RecordSearchThroughDecoys() : records(*owned_records) {
        records.place(standin::kJason, {kMedium, 2, 0, false});
        records.place(standin::kLucia, {kHigh, 1, +1, true});
    }

    static const standin::DecoyMemory& decoys() { return *decoys_; }

    // Must stay declared before the reference below, which is bound to what this points at.
    std::unique_ptr<standin::FitnessRecords> owned_records = standin::records_above(0x200000000);
    standin::FitnessRecords& records;
    const SearchWindow window = *search_window_at(kNow);

  private:
    static std::unique_ptr<standin::DecoyMemory> decoys_;
};

std::unique_ptr<standin::DecoyMemory> RecordSearchThroughDecoys::decoys_;

TEST_F(RecordSearchThroughDecoys, NearMissesAreNoCandidates) {
    ASSERT_GE(decoys().size(), std::size_t{1} << 30);
    const std::atomic<bool> stop{false};
    RecordSearch search(window, stop);
    std::uint64_t candidates = 0;
    SearchResults results;
    // One search goes through the decoys alone, piece by piece, adding to the same results, so the
    // real records can't be among the candidates counted.
    for (const standin::MemoryPiece& piece : decoys().pieces()) {
        const auto begin = reinterpret_cast<std::uintptr_t>(piece.begin);
        candidates += search.run({begin, begin + piece.size}, results);
    }
    // Shows that the near misses were really there; without them, finding no extra candidate would
    // prove nothing.
    EXPECT_GT(decoys().near_misses(), 17'000u);
    EXPECT_EQ(candidates, decoys().unowned_records()) << "only the records nobody owns";
    EXPECT_EQ(results.found[Character::jason].address, 0u);
    EXPECT_EQ(results.found[Character::lucia].address, 0u);
}

TEST_F(RecordSearchThroughDecoys, AllMemoryIsSearchedForBothRecords) {
    const std::atomic<bool> stop{false};
    const SearchResults results = search_for_records({Character::lucia, 0, window}, stop);
    EXPECT_FALSE(results.from_hint);
    EXPECT_EQ(results.found[Character::jason].address, records.address(standin::kJason));
    EXPECT_EQ(results.found[Character::lucia].address, records.address(standin::kLucia));
    // The two are the real records. Other look-alikes may lie anywhere in the process, so the
    // count has only a lower bound here and, below, the limit at which a search takes no more
    // regions.
    EXPECT_GE(results.candidates, decoys().unowned_records() + 2);
    EXPECT_LT(results.candidates, kCandidateLimit) << "a few strays at most";
}

TEST_F(RecordSearchThroughDecoys, TheHintLeadsToTheRecords) {
    const std::atomic<bool> stop{false};
    const SearchResults results =
        search_for_records({Character::lucia, records.address(standin::kLucia), window}, stop);
    EXPECT_TRUE(results.from_hint);
    EXPECT_EQ(results.found[Character::lucia].address, records.address(standin::kLucia));
}

// Started as the tick starts it; the teardown's stop ends it without a pin.
TEST_F(RecordSearchThroughDecoys, AStopRequestEndsARunningSearch) {
    testing::RecordingHost host;
    // With no hint the search has to walk all memory, decoys included, which keeps it running long
    // enough to be caught at it.
    search_thread().start({Character::lucia, 0, window});
    const auto page = search_thread_page();
    ASSERT_TRUE(page);
    // Waits up to about ten seconds for the thread to leave the requested state. A search already
    // finished would fail the next check instead of passing as one that was stopped.
    for (int wait = 0; wait < 10000 && page->state().load() == kSearchStartRequested; ++wait)
        Sleep(1);
    ASSERT_EQ(page->state().load(), kSearchRunning) << "the search ended before it was stopped";
    EXPECT_TRUE(record_watch().search.looking);

    stop_search_thread();
    EXPECT_EQ(page->state().load(), kSearchIdle);
    EXPECT_FALSE(record_watch().search.looking);
    EXPECT_FALSE(record_watch().search.stop_requested) << "cleared for the next start";
    SearchResults results;
    // A stopped search hands over no results, not even partial ones.
    EXPECT_FALSE(record_watch().search.take(results));
    EXPECT_TRUE(host.log.empty()) << "no pin";
}

} // namespace
} // namespace ampleform
