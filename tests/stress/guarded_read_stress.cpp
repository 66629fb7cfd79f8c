// Guarded reads of random addresses against what the pages there are. An
// arena of 64 KB blocks, each left unmapped or reserved, its pages committed
// readable, read-only, no-access or as guard pages, or left reserved; reads of
// random lengths at random places in it, many across a page's end, and at
// addresses no process can read. A read succeeds exactly when every page it
// touches is readable, then copies the bytes there, and never writes past its
// length; is_readable says yes exactly when the range lies in one readable
// region. The arena is laid out anew now and then. --count: the number of reads.
#include "game/guarded_memory.h"
#include "stress_run.h"

#include <array>
#include <cstring>
#include <optional>
#include <vector>
#include <windows.h>

namespace ampleform::stress {
namespace {

constexpr std::size_t kPage = 0x1000;
constexpr std::size_t kBlock = 0x10000; // the system's allocation granularity
constexpr std::size_t kBlocks = 16;
constexpr std::size_t kPagesPerBlock = kBlock / kPage;
constexpr std::size_t kArenaSize = kBlocks * kBlock;
constexpr long kReadsPerLayout = 5000;
constexpr std::size_t kLongestRead = 3 * kPage;
constexpr std::size_t kCanary = 16;
constexpr std::uint8_t kCanaryByte = 0xA5;

enum class PageState { unmapped, reserved, no_access, guard, read_only, read_write };
constexpr std::array<const char*, 6> kStateNames = {"unmapped", "reserved",  "no-access",
                                                    "guard",    "read-only", "read-write"};

bool readable(PageState state) {
    return state == PageState::read_only || state == PageState::read_write;
}

DWORD protection_of(PageState state) {
    switch (state) {
    case PageState::no_access:
        return PAGE_NOACCESS;
    case PageState::guard:
        return PAGE_READWRITE | PAGE_GUARD;
    case PageState::read_only:
        return PAGE_READONLY;
    default:
        return PAGE_READWRITE;
    }
}

// What every readable byte holds: a function of its address.
std::uint8_t byte_at(std::uintptr_t address) {
    return static_cast<std::uint8_t>((address * 0x9E3779B97F4A7C15ull) >> 56);
}

// The arena and the oracle of its pages.
class Arena {
  public:
    explicit Arena(StressRun& run) : run_(run) {}
    ~Arena() { release(); }
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;

    std::uintptr_t base() const { return base_; }
    PageState state(std::uintptr_t address) const { return pages_[(address - base_) / kPage]; }

    // A new layout; false when the system gave no room for one.
    bool lay_out() {
        release();
        for (int attempt = 0; attempt < 10; ++attempt) {
            void* room = VirtualAlloc(nullptr, kArenaSize, MEM_RESERVE, PAGE_NOACCESS);
            if (room == nullptr)
                return false;
            base_ = reinterpret_cast<std::uintptr_t>(room);
            VirtualFree(room, 0, MEM_RELEASE);
            if (claim_blocks())
                return true;
            release();
        }
        return false;
    }

    // A read that faulted on a guard page took its guard away: it goes back on.
    void guard_again(std::uintptr_t begin, std::uintptr_t end) {
        for (std::uintptr_t page = begin & ~(kPage - 1); page < end; page += kPage) {
            DWORD old = 0;
            if (state(page) == PageState::guard &&
                !VirtualProtect(reinterpret_cast<void*>(page), kPage,
                                protection_of(PageState::guard), &old))
                run_.finding("the guard page at %llX could not be guarded again",
                             static_cast<unsigned long long>(page));
        }
    }

  private:
    bool claim_blocks() {
        pages_.assign(kBlocks * kPagesPerBlock, PageState::unmapped);
        blocks_.clear();
        for (std::size_t block = 0; block < kBlocks; ++block) {
            if (run_.pick(0, 3) == 0)
                continue; // left unmapped
            void* at = reinterpret_cast<void*>(base_ + block * kBlock);
            if (VirtualAlloc(at, kBlock, MEM_RESERVE, PAGE_NOACCESS) != at)
                return false;
            blocks_.push_back(at);
            for (std::size_t page = 0; page < kPagesPerBlock; ++page)
                pages_[block * kPagesPerBlock + page] =
                    commit(reinterpret_cast<std::uint8_t*>(at) + page * kPage, pick_state());
        }
        return true;
    }

    PageState pick_state() {
        const std::uint64_t roll = run_.pick(0, 99);
        if (roll < 25)
            return PageState::reserved;
        if (roll < 35)
            return PageState::no_access;
        if (roll < 45)
            return PageState::guard;
        if (roll < 60)
            return PageState::read_only;
        return PageState::read_write;
    }

    PageState commit(std::uint8_t* page, PageState state) {
        if (state == PageState::reserved)
            return state;
        if (VirtualAlloc(page, kPage, MEM_COMMIT, PAGE_READWRITE) != page) {
            run_.finding("a page could not be committed");
            return PageState::reserved;
        }
        const auto address = reinterpret_cast<std::uintptr_t>(page);
        for (std::size_t at = 0; at < kPage; ++at)
            page[at] = byte_at(address + at);
        DWORD old = 0;
        if (!VirtualProtect(page, kPage, protection_of(state), &old))
            run_.finding("a page could not be protected as %s", kStateNames[int(state)]);
        return state;
    }

    void release() {
        for (void* block : blocks_)
            VirtualFree(block, 0, MEM_RELEASE);
        blocks_.clear();
    }

    StressRun& run_;
    std::uintptr_t base_ = 0;
    std::vector<PageState> pages_;
    std::vector<void*> blocks_;
};

// The reads, counted by what they met.
struct Tally {
    long reads = 0;
    long wild = 0;
    long across_pages = 0;
    long succeeded = 0;
    std::array<long, 6> stopped_by{}; // the first page that was not readable
};

struct Read {
    std::uintptr_t address;
    std::size_t length;
};

// Where the range's pages stop being readable; kind of the first such page.
std::optional<PageState> first_unreadable(const Arena& arena, Read read) {
    for (std::uintptr_t page = read.address & ~(kPage - 1); page < read.address + read.length;
         page += kPage)
        if (!readable(arena.state(page)))
            return arena.state(page);
    return std::nullopt;
}

// Readable as is_readable sees it: one region of one block, one protection.
bool one_readable_region(const Arena& arena, Read read) {
    const std::uintptr_t first = read.address & ~(kPage - 1);
    const PageState state = arena.state(first);
    if (!readable(state))
        return false;
    const std::uintptr_t last = (read.address + read.length - 1) & ~(kPage - 1);
    if ((first - arena.base()) / kBlock != (last - arena.base()) / kBlock)
        return false;
    for (std::uintptr_t page = first; page <= last; page += kPage)
        if (arena.state(page) != state)
            return false;
    return true;
}

Read pick_arena_read(StressRun& run, const Arena& arena) {
    const std::uintptr_t end = arena.base() + kArenaSize;
    if (run.pick(0, 1) == 0) {
        // Across a page's end, a few bytes either side.
        const std::uintptr_t boundary = arena.base() + kPage * run.pick(1, kArenaSize / kPage - 1);
        const std::uintptr_t address = boundary - run.pick(1, 64);
        return {address, static_cast<std::size_t>(boundary - address + run.pick(1, 64))};
    }
    const std::size_t length = run.pick(0, 1) == 0 ? run.pick(1, 64) : run.pick(1, kLongestRead);
    return {run.pick(arena.base(), end - length), length};
}

// Addresses no process reads: the lowest 64 KB, the non-canonical hole and
// the kernel's half.
Read pick_wild_read(StressRun& run) {
    const std::size_t length = run.pick(1, 64);
    switch (run.pick(0, 2)) {
    case 0:
        return {run.pick(0, kLowestPointer - length), length};
    case 1:
        return {run.pick(0x0000800000000000ull, 0xFFFF7FFFFFFFFFFFull - length), length};
    default:
        return {run.pick(0xFFFF800000000000ull, 0xFFFFFFFFFFFFFFFFull - length), length};
    }
}

void check_read(StressRun& run, Arena& arena, Read read, bool wild, Tally& tally) {
    static std::vector<std::uint8_t> buffer(kLongestRead + 2 * 64 + kCanary);
    std::memset(buffer.data(), kCanaryByte, read.length + kCanary);
    const bool copied = safe_read(read.address, buffer.data(), read.length);
    const bool region = is_readable(read.address, read.length);
    ++tally.reads;
    for (std::size_t at = read.length; at < read.length + kCanary; ++at)
        if (buffer[at] != kCanaryByte) {
            run.finding("a read of %d bytes at %llX wrote past its length",
                        static_cast<int>(read.length),
                        static_cast<unsigned long long>(read.address));
            break;
        }
    if (wild) {
        ++tally.wild;
        if (copied || region)
            run.finding("the address %llX no process reads was read (%s)",
                        static_cast<unsigned long long>(read.address),
                        copied ? "safe_read" : "is_readable");
        return;
    }
    const std::uintptr_t first_page = read.address & ~(kPage - 1);
    tally.across_pages += (read.address + read.length - 1 - first_page) >= kPage ? 1 : 0;
    const std::optional<PageState> stop = first_unreadable(arena, read);
    if (stop) {
        ++tally.stopped_by[int(*stop)];
        if (copied)
            run.finding("%d bytes at %llX were read over a %s page", static_cast<int>(read.length),
                        static_cast<unsigned long long>(read.address), kStateNames[int(*stop)]);
    } else {
        ++tally.succeeded;
        if (!copied)
            run.finding("%d readable bytes at %llX failed to read", static_cast<int>(read.length),
                        static_cast<unsigned long long>(read.address));
        for (std::size_t at = 0; copied && at < read.length; ++at)
            if (buffer[at] != byte_at(read.address + at)) {
                run.finding("the read at %llX copied other bytes than memory holds",
                            static_cast<unsigned long long>(read.address));
                break;
            }
    }
    if (region != one_readable_region(arena, read))
        run.finding("is_readable(%llX, %d) said %s", static_cast<unsigned long long>(read.address),
                    static_cast<int>(read.length), region ? "yes" : "no");
    arena.guard_again(read.address, read.address + read.length);
}

int run(StressRun& run) {
    Arena arena(run);
    Tally tally;
    long layouts = 0;
    for (long read = 0; read < run.count(); ++read) {
        if (read % kReadsPerLayout == 0) {
            if (!arena.lay_out()) {
                run.finding("no room for the arena");
                break;
            }
            ++layouts;
        }
        const bool wild = run.pick(0, 9) == 0;
        check_read(run, arena, wild ? pick_wild_read(run) : pick_arena_read(run, arena), wild,
                   tally);
    }
    const double seconds = run.seconds();
    run.figure("%ld reads in %.1f s (%.0f a second), %ld arena layouts", tally.reads, seconds,
               tally.reads / seconds, layouts);
    run.figure("%ld read whole, %ld across a page's end, %ld at addresses no process reads",
               tally.succeeded, tally.across_pages, tally.wild);
    for (std::size_t state = 0; state < kStateNames.size(); ++state)
        if (!readable(PageState(state)))
            run.figure("%ld stopped by a %s page", tally.stopped_by[state], kStateNames[state]);
    return run.finish();
}

} // namespace
} // namespace ampleform::stress

int main(int argc, char** argv) {
    ampleform::stress::StressRun run("guarded_read_stress", argc, argv, 100000);
    return ampleform::stress::run(run);
}
