/*
 * Checks which parts of an address range WritableRegions hands out. Each test lays out a small
 * reservation page by page with Pages, then walk calls next() until it gives nothing and the
 * collected addresses are compared. Ends are exclusive, and neighbouring pages of equal protection
 * are expected as one part.
 */
#include "stages/writable_regions.h"

#include <gtest/gtest.h>
#include <vector>
#include <windows.h>

namespace ampleform {
namespace {

constexpr std::size_t kPage = 0x1000;

// One reservation whose pages each have a protection of their own.
class Pages {
  public:
    explicit Pages(std::size_t count)
        : base_(static_cast<std::byte*>(
              VirtualAlloc(nullptr, count * kPage, MEM_RESERVE, PAGE_NOACCESS))),
          count_(count) {}
    // MEM_RELEASE takes a size of 0 and frees the whole reservation, committed pages included.
    ~Pages() { VirtualFree(base_, 0, MEM_RELEASE); }
    Pages(const Pages&) = delete;
    Pages& operator=(const Pages&) = delete;

    void commit(std::size_t page, DWORD protect) {
        ASSERT_NE(VirtualAlloc(base_ + page * kPage, kPage, MEM_COMMIT, protect), nullptr);
    }
    // A page equal to the count is allowed: it gives the end of the last page, which all() uses.
    std::uintptr_t at(std::size_t page) const {
        return reinterpret_cast<std::uintptr_t>(base_ + page * kPage);
    }
    AddressRange all() const { return {at(0), at(count_)}; }

  private:
    std::byte* base_;
    std::size_t count_;
};

std::vector<std::pair<std::uintptr_t, std::uintptr_t>> walk(const AddressRange& range,
                                                            const AddressRange& skip = {}) {
    std::vector<std::pair<std::uintptr_t, std::uintptr_t>> parts;
    WritableRegions regions(range, skip);
    while (const auto part = regions.next())
        parts.emplace_back(part->begin, part->end);
    return parts;
}

// Wine keeps no no-cache or write-combine pages (it reports them read-write),
// so those two are left to Windows.
TEST(WritableRegions, AreCommittedReadWriteRegionsWithoutGuardPages) {
    // Three parts are left: pages 0 and 1 joined, page 4, which is writable as well as executable,
    // and page 9. Page 3 is read-write too but drops out for its guard flag.
    Pages pages(10);
    pages.commit(0, PAGE_READWRITE);
    pages.commit(1, PAGE_READWRITE);
    pages.commit(2, PAGE_READONLY);
    pages.commit(3, PAGE_READWRITE | PAGE_GUARD);
    pages.commit(4, PAGE_EXECUTE_READWRITE);
    pages.commit(5, PAGE_NOACCESS);
    pages.commit(6, PAGE_EXECUTE);
    pages.commit(7, PAGE_EXECUTE_READ);
    // page 8 stays reserved
    pages.commit(9, PAGE_READWRITE);
    EXPECT_EQ(
        walk(pages.all()),
        (std::vector<std::pair<std::uintptr_t, std::uintptr_t>>{
            {pages.at(0), pages.at(2)}, {pages.at(4), pages.at(5)}, {pages.at(9), pages.at(10)}}));
}

TEST(WritableRegions, AreCutToTheRange) {
    Pages pages(4);
    pages.commit(0, PAGE_READWRITE);
    pages.commit(1, PAGE_READWRITE);
    pages.commit(2, PAGE_READWRITE);
    // The region spans pages 0 to 2, yet the part must begin 0x10 into page 1 and end 0x20 into
    // page 2.
    EXPECT_EQ(walk({pages.at(1) + 0x10, pages.at(2) + 0x20}),
              (std::vector<std::pair<std::uintptr_t, std::uintptr_t>>{
                  {pages.at(1) + 0x10, pages.at(2) + 0x20}}));
    EXPECT_TRUE(walk({pages.at(1), pages.at(1)}).empty());
}

TEST(WritableRegions, LeaveOutTheRegionsThatMeetTheSkippedRange) {
    Pages pages(3);
    pages.commit(0, PAGE_READWRITE);
    pages.commit(1, PAGE_READONLY);
    pages.commit(2, PAGE_READWRITE);
    // Skipping 8 bytes of page 0 costs the whole of that region. Page 2 survives because the
    // read-only page 1 makes it a region of its own.
    EXPECT_EQ(walk(pages.all(), {pages.at(0) + 8, pages.at(0) + 16}),
              (std::vector<std::pair<std::uintptr_t, std::uintptr_t>>{{pages.at(2), pages.at(3)}}));
}

} // namespace
} // namespace ampleform
