/*
 * Exercises reads through raw addresses on real pages, checking that an unreadable address yields
 * false instead of a crash. Pages reserves a run of adjacent pages and commits them one at a time,
 * so a test can aim a read at the border between readable and unreadable memory. released_address
 * supplies an address whose memory is already gone. Table-driven suites run one body over many
 * cases, and single tests cover what doesn't fit a table. Each test builds its own memory, and a
 * page left uncommitted must only be named by address, not touched directly.
 */
#include "game/guarded_memory.h"

#include <array>
#include <cstring>
#include <gtest/gtest.h>
#include <stdexcept>
#include <windows.h>

namespace ampleform {
namespace {

// Windows protects memory in whole pages of this size on x64, so two protections can meet only at
// a multiple of it.
constexpr std::size_t kPage = 0x1000;

// Pages side by side in one reservation, each committed with the protection a
// test gives it or left reserved.
class Pages {
  public:
    explicit Pages(std::size_t count) {
        base_ = static_cast<std::uint8_t*>(
            VirtualAlloc(nullptr, count * kPage, MEM_RESERVE, PAGE_NOACCESS));
        // Throwing here fails the test at once; with a null base, every later address would be a
        // small offset from zero.
        if (base_ == nullptr)
            throw std::runtime_error("no address space");
    }
    // MEM_RELEASE takes the reservation's base and a size of 0, and frees committed and reserved
    // pages together.
    ~Pages() { VirtualFree(base_, 0, MEM_RELEASE); }
    // A copy would hold the same base and release it a second time.
    Pages(const Pages&) = delete;
    Pages& operator=(const Pages&) = delete;

    // Commits the page read-write, fills it with its index, then protects it.
    void commit(std::size_t page, DWORD protect) {
        std::uint8_t* at = base_ + page * kPage;
        VirtualAlloc(at, kPage, MEM_COMMIT, PAGE_READWRITE);
        // The byte written is page + 1, so page 0 holds ones and copied data differs from a zeroed
        // buffer. The fill has to come before the final protection: a write to a read-only or
        // no-access page would fault.
        std::memset(at, static_cast<int>(page + 1), kPage);
        // VirtualProtect fails when it has nowhere to store the old protection, so this is passed
        // though nobody reads it.
        DWORD previous = 0;
        VirtualProtect(at, kPage, protect, &previous);
    }
    // Nothing is checked against the reservation, so an offset of kPage or more lands in a
    // following page.
    std::uintptr_t address(std::size_t page, std::size_t offset = 0) const {
        return reinterpret_cast<std::uintptr_t>(base_ + page * kPage + offset);
    }

  private:
    std::uint8_t* base_ = nullptr;
};

// Only the number survives the release. Callers use it at once, before another allocation can take
// the range.
std::uintptr_t released_address() {
    void* block = VirtualAlloc(nullptr, kPage, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    VirtualFree(block, 0, MEM_RELEASE);
    return reinterpret_cast<std::uintptr_t>(block);
}

TEST(SafeRead, CopiesReadableMemory) {
    Pages pages(1);
    pages.commit(0, PAGE_READONLY);
    std::array<std::uint8_t, 24> copy{};
    ASSERT_TRUE(safe_read(pages.address(0, 100), copy.data(), copy.size()));
    for (std::uint8_t byte : copy)
        EXPECT_EQ(byte, 1);
    // A read of no bytes succeeds, unlike is_readable, which answers false for no length.
    EXPECT_TRUE(safe_read(pages.address(0), copy.data(), 0));
}

// What lies at the address read: the read reports false and the process goes on.
struct Unreadable {
    const char* name;
    DWORD protect; // 0: left reserved
};

class SafeReadOf : public ::testing::TestWithParam<Unreadable> {};

TEST_P(SafeReadOf, ReportsFalseAndTheProcessGoesOn) {
    Pages pages(2);
    pages.commit(0, PAGE_READWRITE);
    if (GetParam().protect != 0)
        pages.commit(1, GetParam().protect);

    std::uint64_t value = 0;
    EXPECT_FALSE(safe_read(pages.address(1), &value, sizeof value));
    // A read that starts readable and runs on into the page.
    std::array<std::uint8_t, 12> partial{};
    // Four readable bytes come first, then eight on page 1. Success would mean the tail was
    // ignored.
    EXPECT_FALSE(safe_read(pages.address(1) - 4, partial.data(), partial.size()));
    // The smallest straddle: one byte on each side of the border.
    EXPECT_FALSE(safe_read(pages.address(1) - 1, partial.data(), 2));
}

// The names become test name suffixes, so they must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, SafeReadOf,
                         ::testing::Values(Unreadable{"ReservedMemory", 0},
                                           Unreadable{"NoAccessMemory", PAGE_NOACCESS},
                                           Unreadable{"AGuardPage", PAGE_READWRITE | PAGE_GUARD}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SafeRead, OfReleasedMemoryReportsFalse) {
    std::uint64_t value = 0;
    EXPECT_FALSE(safe_read(released_address(), &value, sizeof value));
}

// Windows clears the guard flag at the first touch and raises an exception, after which the page
// reads normally. A read that merely caught that exception would fail once and then succeed, so
// the second call and the query below show that the page was never touched.
TEST(SafeRead, LeavesAGuardPageGuardedSoASecondReadFailsToo) {
    Pages pages(1);
    pages.commit(0, PAGE_READWRITE | PAGE_GUARD);
    std::uint64_t value = 0;
    EXPECT_FALSE(safe_read(pages.address(0), &value, sizeof value));
    EXPECT_FALSE(safe_read(pages.address(0), &value, sizeof value));

    MEMORY_BASIC_INFORMATION region{};
    ASSERT_NE(VirtualQuery(reinterpret_cast<void*>(pages.address(0)), &region, sizeof region), 0u);
    EXPECT_EQ(region.Protect, static_cast<DWORD>(PAGE_READWRITE | PAGE_GUARD));
}

TEST(SafeReadRange, CopiesFromBeginToEnd) {
    Pages pages(1);
    pages.commit(0, PAGE_READONLY);
    std::array<std::uint8_t, 8> copy{};
    // The end is exclusive: offsets 8 to 16 give 8 bytes, the last at copy[7].
    EXPECT_TRUE(safe_read_range(copy.data(), pages.address(0, 8), pages.address(0, 16)));
    EXPECT_EQ(copy[7], 1);
    EXPECT_TRUE(safe_read_range(copy.data(), pages.address(0, 8), pages.address(0, 8)));
    // With begin past end, the unsigned difference would wrap to an enormous length, so the order
    // itself must be refused.
    EXPECT_FALSE(safe_read_range(copy.data(), pages.address(0, 16), pages.address(0, 8)));
}

// The pointer rule: a pointer read from game memory counts only above 0x10000.
struct PointerCase {
    std::uintptr_t stored;
    bool present;
};

class ReadPointer : public ::testing::TestWithParam<PointerCase> {};

TEST_P(ReadPointer, CountsOnlyPointersAboveTheLowestPointer) {
    // The function takes the address where a pointer is stored, so this local stands in for a
    // field in game memory.
    const std::uintptr_t stored = GetParam().stored;
    // Starting from a nonzero value shows that a rejected pointer also sets the output to 0 rather
    // than leaving it alone.
    std::uintptr_t out = 0xDEAD;
    EXPECT_EQ(read_pointer(reinterpret_cast<std::uintptr_t>(&stored), out), GetParam().present);
    EXPECT_EQ(out, GetParam().present ? stored : 0u);
}

// 0x10000 itself is rejected and 0x10001 accepted, which pins the comparison as strictly greater.
INSTANTIATE_TEST_SUITE_P(Cases, ReadPointer,
                         ::testing::Values(PointerCase{0, false}, PointerCase{0x10000, false},
                                           PointerCase{0x10001, true},
                                           PointerCase{0x7FF612340000, true}));

TEST(ReadPointer, OfUnreadableMemoryIsAbsent) {
    std::uintptr_t out = 0xDEAD;
    EXPECT_FALSE(read_pointer(released_address(), out));
    EXPECT_EQ(out, 0u);
}

struct ReadableCase {
    const char* name;
    std::size_t page;
    std::size_t offset;
    std::size_t length;
    bool readable;
};

// Page 0 read-write and page 1 read-only are two regions; page 2 is left
// reserved, page 3 no-access, page 4 guarded.
class IsReadable : public ::testing::TestWithParam<ReadableCase> {
  protected:
    // Neighbouring pages with equal attributes would be reported as one region, so pages 0 and 1
    // get different protections to create a border between two readable regions.
    IsReadable() : pages(5) {
        pages.commit(0, PAGE_READWRITE);
        pages.commit(1, PAGE_READONLY);
        pages.commit(3, PAGE_NOACCESS);
        pages.commit(4, PAGE_READWRITE | PAGE_GUARD);
    }
    Pages pages;
};

TEST_P(IsReadable, AsTheRegionHoldingTheAddressSays) {
    const ReadableCase& c = GetParam();
    EXPECT_EQ(is_readable(pages.address(c.page, c.offset), c.length), c.readable);
}

// From offset 0xFF8, 8 bytes end exactly at 0x1000 and pass, while 9 bytes need one from page 1
// and fail, although that page is readable too. The answer covers a single region.
INSTANTIATE_TEST_SUITE_P(Cases, IsReadable,
                         ::testing::Values(ReadableCase{"WholeRegion", 0, 0, kPage, true},
                                           ReadableCase{"UpToTheRegionsEnd", 0, kPage - 8, 8, true},
                                           ReadableCase{"PastTheRegionsEndIntoAReadableOne", 0,
                                                        kPage - 8, 9, false},
                                           ReadableCase{"ReadOnlyRegion", 1, 0, 16, true},
                                           ReadableCase{"ReservedRegion", 2, 0, 16, false},
                                           ReadableCase{"NoAccessRegion", 3, 0, 16, false},
                                           ReadableCase{"GuardedRegion", 4, 0, 16, false},
                                           ReadableCase{"NoLength", 0, 0, 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IsReadable, NothingAtLowAddresses) {
    EXPECT_FALSE(is_readable(0, 8));
    // The last byte asked for lies just below kLowestPointer, so the whole range is under the
    // limit.
    EXPECT_FALSE(is_readable(kLowestPointer - 8, 8));
}

struct ComparisonCase {
    const char* name;
    std::size_t length;
    bool change_last_byte;
    bool same;
};

class BytesAreAt : public ::testing::TestWithParam<ComparisonCase> {};

TEST_P(BytesAreAt, ComparesTheBytesThatRead) {
    const ComparisonCase& c = GetParam();
    std::array<std::uint8_t, 40> memory{};
    // The 40 values run from 0x41 to 0x68 without repeating, so a comparison at a shifted position
    // would not match.
    for (std::size_t i = 0; i < memory.size(); ++i)
        memory[i] = static_cast<std::uint8_t>(0x41 + i);
    std::array<std::uint8_t, 40> expected = memory;
    // With length 0 there is no last byte, and length - 1 would wrap to a huge index.
    if (c.change_last_byte && c.length > 0)
        expected[c.length - 1] ^= 0x80;
    EXPECT_EQ(
        bytes_are_at(reinterpret_cast<std::uintptr_t>(memory.data()), expected.data(), c.length),
        c.same);
}

// 32 bytes is the longest comparison accepted. At 33 the answer is false although the bytes are
// equal, and the 40-byte arrays keep that case within bounds.
INSTANTIATE_TEST_SUITE_P(
    Cases, BytesAreAt,
    ::testing::Values(ComparisonCase{"Same", 16, false, true},
                      ComparisonCase{"LastByteDiffers", 16, true, false},
                      ComparisonCase{"LongestSame", 32, false, true},
                      ComparisonCase{"LongestLastByteDiffers", 32, true, false},
                      ComparisonCase{"LongerThanALongestComparison", 33, false, false},
                      ComparisonCase{"NoLength", 0, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BytesAreAt, UnreadableBytesAreNotTheSame) {
    // Zeros are the telling choice: a comparison against a zeroed buffer after a failed read would
    // wrongly match.
    const std::uint8_t expected[4] = {};
    EXPECT_FALSE(bytes_are_at(released_address(), expected, sizeof expected));
    // Nothing has to be read for no bytes, so even a released address compares as the same.
    EXPECT_TRUE(bytes_are_at(released_address(), expected, 0));
}

} // namespace
} // namespace ampleform
