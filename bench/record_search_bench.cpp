// Figures for the fitness record search, in the stand-in's memory with a
// gigabyte and more of decoys: the full search of all writable memory side by
// side with a plain SSE2 read of the same regions and with its first pass
// alone, and the time to a hit through the hint.
#include "bench_timing.h"
#include "decoy_memory.h"
#include "fitness_records.h"
#include "plain_read.h"
#include "stages/record_search.h"
#include "stages/writable_regions.h"

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <windows.h>

namespace {

using namespace ampleform;

constexpr std::uint32_t kGameTime = 1'700'000'000;
constexpr int kRounds = 15;
constexpr std::size_t kPageSize = 0x1000;
// A year before the game's time: no record and no near miss is stamped
// within its window, so a search with it finds no candidate and ends after
// its first pass.
constexpr std::uint32_t kLongBefore = kGameTime - 365 * 86'400;

volatile std::uint64_t g_sink;

// Every region the search reads, read plainly; the bytes they hold.
std::size_t read_regions() {
    std::size_t bytes = 0;
    std::uint64_t folded = 0;
    WritableRegions regions(all_memory(), {});
    while (const auto region = regions.next()) {
        const std::size_t size = region->end - region->begin;
        folded += bench::plain_read(reinterpret_cast<const std::uint8_t*>(region->begin), size);
        bytes += size;
    }
    g_sink = folded;
    return bytes;
}

// A game's heap is memory it has written. Pages of the decoys that were never
// written would be read from the one zero page the system maps for them all,
// faster than any memory; writing each page's first byte back to itself gives
// each page its own memory and leaves what it holds as it was.
void back_every_page(const standin::DecoyMemory& decoys) {
    for (const standin::MemoryPiece& piece : decoys.pieces()) {
        for (std::size_t at = 0; at < piece.size; at += kPageSize) {
            volatile std::byte* byte = piece.begin + at;
            *byte = *byte;
        }
    }
}

std::unique_ptr<standin::FitnessRecords> records_high_up() {
    for (std::uintptr_t at = 0x400000000; at < 0x1000000000; at += 0x10000000) {
        try {
            return std::make_unique<standin::FitnessRecords>(kGameTime - 3600, at);
        } catch (const std::runtime_error&) {
        }
    }
    return std::make_unique<standin::FitnessRecords>(kGameTime - 3600);
}

} // namespace

int main() {
    const standin::DecoyMemory decoys(kGameTime);
    back_every_page(decoys);
    const auto records = records_high_up();
    records->place(standin::kJason, {kMedium, 2, 0, false});
    records->place(standin::kLucia, {kHigh, 1, +1, true});
    const SearchWindow window = *search_window_at(kGameTime);
    const std::atomic<bool> stop{false};

    SearchResults full;
    std::uint64_t first_pass_candidates = 0;
    std::size_t bytes = 0;
    const auto [search, first_pass, read] = bench::side_by_side(
        kRounds,
        [&] {
            full = search_for_records({Character::lucia, 0, window}, stop);
        },
        [&] {
            RecordSearch candidates_only(*search_window_at(kLongBefore), stop);
            SearchResults none;
            first_pass_candidates = candidates_only.run(all_memory(), none);
        },
        [&] { bytes = read_regions(); });
    if (full.found[Character::lucia].address != records->address(standin::kLucia) ||
        full.found[Character::jason].address != records->address(standin::kJason) ||
        full.from_hint) {
        std::printf("the full search did not find both records\n");
        return 1;
    }
    if (first_pass_candidates != 0) {
        std::printf("the search with a window long before found candidates\n");
        return 1;
    }

    SearchResults hinted;
    const auto [hint] = bench::side_by_side(kRounds, [&] {
        hinted =
            search_for_records({Character::lucia, records->address(standin::kLucia), window}, stop);
    });
    if (!hinted.from_hint ||
        hinted.found[Character::lucia].address != records->address(standin::kLucia)) {
        std::printf("the search around the hint did not find Lucia's record\n");
        return 1;
    }

    std::printf("writable memory: %.2f GiB in all, %.2f GiB of decoys (%zu near misses, %zu "
                "records nobody owns); %llu candidates\n",
                static_cast<double>(bytes) / (1u << 30),
                static_cast<double>(decoys.size()) / (1u << 30), decoys.near_misses(),
                decoys.unowned_records(), static_cast<unsigned long long>(full.candidates));
    bench::print_rounds("hit through the hint", hint, 1e3, "ms");
    bench::print_rounds("full search", search, 1e3, "ms", static_cast<double>(bytes));
    bench::print_rounds("its first pass alone", first_pass, 1e3, "ms", static_cast<double>(bytes));
    bench::print_rounds("SSE2 read of the same", read, 1e3, "ms", static_cast<double>(bytes));
    // The second pass's share is the rest of the full search's median.
    std::printf("ratio of each pass's bandwidth to the read's: candidates %.2f, owners %.2f\n",
                read.median / first_pass.median, read.median / (search.median - first_pass.median));
    std::printf("ratio of the search's bandwidth to the read's: %.2f\n",
                read.median / search.median);
    return 0;
}
