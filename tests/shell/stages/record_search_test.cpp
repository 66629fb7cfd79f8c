#include "decoy_memory.h"
#include "fitness_records.h"
#include "stages/record_search.h"

#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <thread>
#include <windows.h>

namespace ampleform {
namespace {

constexpr std::uint32_t kNow = 1'700'000'000;
// Made from the fixed time rather than the clock, so that a record stamped ten seconds before it,
// as the unowned ones here are, falls inside the window on any day.
const SearchWindow kWindow = *search_window_at(kNow);

// The end is exclusive, one past the heap's last byte.
AddressRange range_of(const standin::FitnessRecords& records) {
    return {records.base(), records.base() + standin::FitnessRecords::kSize};
}

// The header sits directly in front of the record. It is read here straight from memory, as an
// independent value to hold the search's own against.
std::uint64_t header_at(std::uintptr_t record) {
    std::uint64_t header;
    std::memcpy(&header, reinterpret_cast<const void*>(record - kRecordHeaderSize), sizeof header);
    return header;
}

struct Search {
    SearchResults results;
    std::uint64_t candidates = 0;
};

// Scans one range with a new search and empty results, so counts never carry over from an earlier
// call. The stop flag is set before the scan begins and doesn't change during it.
Search search_range(const AddressRange& range, bool stop_requested = false) {
    const std::atomic<bool> stop{stop_requested};
    RecordSearch search(kWindow, stop);
    EXPECT_TRUE(search.ready());
    Search done;
    done.candidates = search.run(range, done.results);
    return done;
}

// Where each owner keeps the identity, for Jason and for Lucia.
struct OwnerDistances {
    std::uint32_t jason, lucia;
};

// An owner may keep the identity at either of two distances, and the search has to know both. The
// cases below give each character each distance once.
constexpr std::uint32_t kNearOwner = standin::kOwnerIdentityDistances[0];
constexpr std::uint32_t kFarOwner = standin::kOwnerIdentityDistances[1];

class RecordSearchOwners : public ::testing::TestWithParam<OwnerDistances> {};

TEST_P(RecordSearchOwners, FindBothRecordsWithTheirHeaders) {
    standin::FitnessRecords records;
    auto jason = standin::FitnessRecords::kDefaultPlaces[standin::kJason];
    auto lucia = standin::FitnessRecords::kDefaultPlaces[standin::kLucia];
    jason.identity_before = GetParam().jason;
    lucia.identity_before = GetParam().lucia;
    records.place(standin::kJason, {kHigh, 1, 0, false}, jason);
    records.place(standin::kLucia, {kMax, 2, 0, false}, lucia); // across the chunk border

    const Search done = search_range(range_of(records));
    // Exactly two: the owners and the rest of the heap must not look like records themselves.
    EXPECT_EQ(done.candidates, 2u);
    EXPECT_EQ(done.results.found[Character::jason].address, records.address(standin::kJason));
    // The header is reported along with the address, and has to be the one in front of that very
    // record.
    EXPECT_EQ(done.results.found[Character::jason].header,
              header_at(records.address(standin::kJason)));
    EXPECT_EQ(done.results.found[Character::lucia].address, records.address(standin::kLucia));
    EXPECT_EQ(done.results.found[Character::lucia].header,
              header_at(records.address(standin::kLucia)));
}

INSTANTIATE_TEST_SUITE_P(Distances, RecordSearchOwners,
                         ::testing::Values(OwnerDistances{kNearOwner, kFarOwner},
                                           OwnerDistances{kFarOwner, kNearOwner}),
                         [](const auto& info) {
                             // GoogleTest wants a unique name of letters, digits and underscores
                             // for each case, and the two distances give one.
                             return "Jason" + std::to_string(info.param.jason) + "Lucia" +
                                    std::to_string(info.param.lucia);
                         });

TEST(RecordSearch, TakesNoRecordWhoseOwnerIsNotInTheRange) {
    standin::FitnessRecords records;
    records.place(standin::kLucia, {kHigh, 0, 0, false}); // owner at 0x400100, record at 0x7FFFF0
    // The range runs from 0x500000 to 0x900000 into the heap, so it holds the record at 0x7FFFF0
    // but not its owner at 0x400100. The record is counted for its shape, yet with no owner seen
    // it isn't taken.
    const Search done = search_range({records.base() + 0x500000, records.base() + 0x900000});
    EXPECT_EQ(done.candidates, 1u);
    EXPECT_EQ(done.results.found[Character::lucia].address, 0u);
}

TEST(RecordSearch, TakesNoRecordWhoseHeaderNobodyPointsAt) {
    standin::FitnessRecords records;
    records.place(standin::kJason, {kHigh, 0, 0, false});
    records.place(standin::kLucia, {kHigh, 0, 0, false});
    // Lucia's own record goes, and a look-alike that nothing points at takes its place. The two
    // candidates are Jason's record and that look-alike, so hers no longer counts, and only
    // Jason's address is filled in.
    records.take_away(standin::kLucia);
    standin::put_unowned_record(reinterpret_cast<std::byte*>(records.base() + 0x2000),
                                standin::kLucia, kNow - 10);
    const Search done = search_range(range_of(records));
    EXPECT_EQ(done.candidates, 2u);
    EXPECT_NE(done.results.found[Character::jason].address, 0u);
    EXPECT_EQ(done.results.found[Character::lucia].address, 0u);
}

TEST(RecordSearch, FindsNothingOnceAStopIsRequested) {
    standin::FitnessRecords records;
    records.place(standin::kLucia, {kHigh, 0, 0, false});
    // The stop is already set when the scan starts, so even a range with a good record and its
    // owner yields no candidate.
    const Search done = search_range(range_of(records), true);
    EXPECT_EQ(done.candidates, 0u);
    EXPECT_EQ(done.results.found[Character::lucia].address, 0u);
}

// Candidates in regions of their own ahead of the records: the search takes
// no region once it holds 64.
class CandidateLimit : public ::testing::TestWithParam<int> {};

TEST_P(CandidateLimit, StopsTakingRegionsAt64Candidates) {
    constexpr std::size_t kPage = 0x1000;
    constexpr std::size_t kPages = 16; // 64 KB: one reservation's step
    const int ahead = GetParam();
    const auto high_records = standin::records_above(0x300000000);
    ASSERT_TRUE(high_records);
    standin::FitnessRecords& records = *high_records;
    records.place(standin::kLucia, {kHigh, 0, 0, false});
    // The candidates right below the records, eight pages of them, each
    // followed by a read-only page so that each is a region of its own.
    std::byte* block = nullptr;
    // Tries free places downwards from the records in steps of 64 KB, staying within 16 MB. The
    // block has to lie below them because the scan goes upwards and must meet the candidates
    // first.
    for (std::uintptr_t below = kPages * kPage; !block && below < 0x1000000;
         below += kPages * kPage)
        block = static_cast<std::byte*>(
            VirtualAlloc(reinterpret_cast<void*>(records.base() - below), kPages * kPage,
                         MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(block, nullptr);
    // The remainder picks one of the eight even pages and the quotient a slot 0x80 bytes apart in
    // it. Number 63, for example, goes to page 14 at 7 * 0x80 = 0x380. With 64 ahead each of those
    // pages holds eight, and with 63 the last holds seven.
    for (int i = 0; i < ahead; ++i)
        standin::put_unowned_record(block + (i % 8) * 2 * kPage + (i / 8) * 0x80, standin::kJason,
                                    kNow - 10);
    // Windows reports neighbouring pages with different protection as separate regions. Left
    // alike, the block would be a single region and its candidates wouldn't add up across several.
    for (std::size_t page = 1; page < kPages; page += 2) {
        DWORD old;
        VirtualProtect(block + page * kPage, kPage, PAGE_READONLY, &old);
    }

    const Search done = search_range(
        {reinterpret_cast<std::uintptr_t>(block), records.base() + standin::FitnessRecords::kSize});
    VirtualFree(block, 0, MEM_RELEASE);
    // The limit is checked before a region is entered. With 64 ahead, the records' region is never
    // read and the count stays at 64. With 63 there is still room, so the region is taken and
    // Lucia's record becomes the 64th.
    if (ahead >= 64) {
        EXPECT_EQ(done.candidates, static_cast<std::uint64_t>(ahead));
        EXPECT_EQ(done.results.found[Character::lucia].address, 0u);
    } else {
        EXPECT_EQ(done.candidates, static_cast<std::uint64_t>(ahead) + 1);
        EXPECT_EQ(done.results.found[Character::lucia].address, records.address(standin::kLucia));
    }
}

// The two sides of the limit: the last count that lets another region in, and the first that
// doesn't.
INSTANTIATE_TEST_SUITE_P(Ahead, CandidateLimit, ::testing::Values(63, 64));

TEST(SearchForRecords, LooksAroundTheHintFirst) {
    const auto records = standin::records_above(0x200000000);
    ASSERT_TRUE(records);
    records->place(standin::kJason, {kLow, 0, 0, false});
    records->place(standin::kLucia, {kHigh, 0, 0, false});
    const std::atomic<bool> stop{false};
    const SearchResults results =
        search_for_records({Character::lucia, records->address(standin::kLucia), kWindow}, stop);
    EXPECT_TRUE(results.from_hint);
    // Just the two records: had the search gone on through all memory, look-alikes elsewhere in
    // the process could have raised the count.
    EXPECT_EQ(results.candidates, 2u);
    EXPECT_EQ(results.found[Character::lucia].address, records->address(standin::kLucia));
    EXPECT_EQ(results.found[Character::jason].address, records->address(standin::kJason));
}

TEST(SearchForRecords, SearchesAllMemoryWhenTheHintDoesNotLeadToTheRecord) {
    standin::FitnessRecords records;
    records.place(standin::kLucia, {kHigh, 0, 0, false});
    const std::atomic<bool> stop{false};
    // No hint, a hint too low to search around, and one far from the record.
    for (const std::uint64_t hint : {std::uint64_t{0}, std::uint64_t{0x1000FFFF},
                                     std::uint64_t{records.base()} + 0x40000000}) {
        SCOPED_TRACE(hint);
        const SearchResults results = search_for_records({Character::lucia, hint, kWindow}, stop);
        EXPECT_FALSE(results.from_hint);
        EXPECT_EQ(results.found[Character::lucia].address, records.address(standin::kLucia));
    }
}

TEST(SearchForRecords, SearchesAllMemoryWhenTheHintFindsOnlyTheOtherRecord) {
    const auto records = standin::records_above(0x200000000);
    ASSERT_TRUE(records);
    records->place(standin::kJason, {kLow, 0, 0, false});
    // Lucia's a gigabyte away, out of reach of the search around the hint.
    const auto far_records = standin::records_above(records->base() + 0x40000000);
    ASSERT_TRUE(far_records);
    far_records->place(standin::kLucia, {kHigh, 0, 0, false});

    const std::atomic<bool> stop{false};
    // The hint is Jason's address though Lucia is the one asked for. Finding him near it isn't
    // enough to end the search there, so all memory is gone through and from_hint stays false.
    const SearchResults results =
        search_for_records({Character::lucia, records->address(standin::kJason), kWindow}, stop);
    EXPECT_FALSE(results.from_hint);
    EXPECT_EQ(results.found[Character::lucia].address, far_records->address(standin::kLucia));
    EXPECT_EQ(results.found[Character::jason].address, records->address(standin::kJason))
        << "found again";
}

// Memory the game frees or guards while the search reads it in place: another
// thread takes a region away and gives it back, over and over, while whole
// searches run. A chunk met gone gives nothing, and each search goes on to
// find the records elsewhere.
enum class TakenAway { no_access, decommitted };

// Counts the access violations inside one range and leaves them to the
// handlers after it (the fault guard's).
class FaultsInside {
  public:
    FaultsInside(std::uintptr_t begin, std::size_t size) {
        // The range and the count are set before the handler is registered, since it may be called
        // on any thread from that moment on.
        begin_ = begin;
        end_ = begin + size;
        count_ = 0;
        handler_ = AddVectoredExceptionHandler(1, count);
    }
    ~FaultsInside() { RemoveVectoredExceptionHandler(handler_); }
    FaultsInside(const FaultsInside&) = delete;
    FaultsInside& operator=(const FaultsInside&) = delete;

    int seen() const { return count_.load(); }

  private:
    // For an access violation the second parameter is the address that was touched, so the number
    // of parameters is checked before it is read.
    static LONG CALLBACK count(EXCEPTION_POINTERS* info) {
        const EXCEPTION_RECORD& record = *info->ExceptionRecord;
        if (record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record.NumberParameters >= 2 &&
            record.ExceptionInformation[1] >= begin_ && record.ExceptionInformation[1] < end_)
            ++count_;
        return EXCEPTION_CONTINUE_SEARCH;
    }

    // A vectored handler is given no pointer of the caller's, so what it needs is static, which
    // allows one counter at a time. The values are atomic because it runs on whichever thread
    // faults.
    static inline std::atomic<std::uintptr_t> begin_, end_;
    static inline std::atomic<int> count_;
    void* handler_ = nullptr;
};

class RegionTakenAway : public ::testing::TestWithParam<TakenAway> {};

TEST_P(RegionTakenAway, WhileScannedGivesNothingAndTheSearchGoesOn) {
    // 64 MB, large enough that a scan of it can still be under way when the other thread takes it
    // away.
    constexpr std::size_t kRegionSize = 0x4000000;
    constexpr int kSearches = 20;
    standin::FitnessRecords records;
    records.place(standin::kJason, {kMedium, 1, 0, false});
    records.place(standin::kLucia, {kHigh, 2, +1, true});
    void* region = VirtualAlloc(nullptr, kRegionSize, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    ASSERT_NE(region, nullptr);
    const std::atomic<bool> stop{false};
    const auto search = [&] { return search_for_records({Character::lucia, 0, kWindow}, stop); };
    search(); // the fault guard in place before the counter, which comes first

    const FaultsInside faults(reinterpret_cast<std::uintptr_t>(region), kRegionSize);
    std::atomic<bool> done{false};
    // Each way a millisecond and more at a time, so that the walk finds the
    // region there as often as not and a scan of it is often cut short.
    std::thread taker([&] {
        while (!done.load()) {
            DWORD old = 0;
            // Neither way gives up the address range: the pages are only closed or decommitted. No
            // other allocation can move in, and the same region can come back at the same place.
            if (GetParam() == TakenAway::no_access)
                VirtualProtect(region, kRegionSize, PAGE_NOACCESS, &old);
            else
                VirtualFree(region, kRegionSize, MEM_DECOMMIT);
            Sleep(1);
            if (GetParam() == TakenAway::no_access)
                VirtualProtect(region, kRegionSize, PAGE_READWRITE, &old);
            else
                VirtualAlloc(region, kRegionSize, MEM_COMMIT, PAGE_READWRITE);
            Sleep(1);
        }
    });
    for (int i = 0; i < kSearches; ++i) {
        const SearchResults results = search();
        // These are EXPECTs on purpose of the loop: leaving the test early would destroy a thread
        // that hasn't been joined, which ends the whole process.
        EXPECT_EQ(results.found[Character::jason].address, records.address(standin::kJason));
        EXPECT_EQ(results.found[Character::lucia].address, records.address(standin::kLucia));
    }
    // The order matters: the thread goes on changing the region until it is joined, so the memory
    // is released only after that.
    done = true;
    taker.join();
    VirtualFree(region, 0, MEM_RELEASE);
    // Without at least one fault inside the region the searches above would have passed without
    // ever meeting it gone.
    EXPECT_GT(faults.seen(), 0) << "no search met the region gone";
}

INSTANTIATE_TEST_SUITE_P(Ways, RegionTakenAway,
                         ::testing::Values(TakenAway::no_access, TakenAway::decommitted),
                         [](const auto& info) {
                             return info.param == TakenAway::no_access ? "NoAccess" : "Decommitted";
                         });

} // namespace
} // namespace ampleform
