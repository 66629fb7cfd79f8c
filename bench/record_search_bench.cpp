// Figures for the fitness record search, in the stand-in's memory with a
// gigabyte and more of decoys: the full search of all writable memory against
// memchr over the same regions, and the time to a hit through the hint.
#include "bench_timing.h"
#include "decoy_memory.h"
#include "fitness_records.h"
#include "stages/record_search.h"
#include "stages/writable_regions.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <windows.h>

namespace {

using namespace ampleform;

constexpr std::uint32_t kGameTime = 1'700'000'000;
constexpr int kRounds = 3;

using ampleform::bench::now_seconds;

using ampleform::bench::fastest;

volatile std::size_t g_sink;

// memchr for the first byte of Lucia's identity over every region the search
// reads, each hit passed over as the search passes over a word.
std::size_t memchr_regions(std::size_t& bytes) {
    std::size_t hits = 0;
    bytes = 0;
    WritableRegions regions(all_memory(), {});
    while (const auto region = regions.next()) {
        const auto* at = reinterpret_cast<const unsigned char*>(region->begin);
        const auto* end = reinterpret_cast<const unsigned char*>(region->end);
        bytes += region->end - region->begin;
        while (at < end) {
            const void* found = std::memchr(at, 0x9F, static_cast<std::size_t>(end - at));
            if (found == nullptr)
                break;
            ++hits;
            at = static_cast<const unsigned char*>(found) + 1;
        }
    }
    return hits;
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
    const auto records = records_high_up();
    records->place(standin::kJason, {kMedium, 2, 0, false});
    records->place(standin::kLucia, {kHigh, 1, +1, true});
    const SearchWindow window = *search_window_at(kGameTime);
    const std::atomic<bool> stop{false};

    SearchResults full;
    const double search = fastest(kRounds, [&] {
        full = search_for_records({Character::lucia, 0, window}, stop);
    });
    std::size_t bytes = 0;
    const double scan = fastest(kRounds, [&] { g_sink = memchr_regions(bytes); });
    if (full.found[Character::lucia].address != records->address(standin::kLucia) ||
        full.found[Character::jason].address != records->address(standin::kJason) ||
        full.from_hint) {
        std::printf("the full search did not find both records\n");
        return 1;
    }

    SearchResults hinted;
    const double hint = fastest(kRounds, [&] {
        hinted =
            search_for_records({Character::lucia, records->address(standin::kLucia), window}, stop);
    });
    if (!hinted.from_hint ||
        hinted.found[Character::lucia].address != records->address(standin::kLucia)) {
        std::printf("the search around the hint did not find Lucia's record\n");
        return 1;
    }

    const double gib = static_cast<double>(bytes) / (1u << 30);
    std::printf("writable memory: %.2f GiB in all, %.2f GiB of decoys (%zu near misses, %zu "
                "records nobody owns)\n",
                gib, static_cast<double>(decoys.size()) / (1u << 30), decoys.near_misses(),
                decoys.unowned_records());
    std::printf("full search:   %8.1f ms  (%.2f GiB/s, %llu candidates)\n", search * 1e3,
                gib / search, static_cast<unsigned long long>(full.candidates));
    std::printf("memchr:        %8.1f ms  (%.2f GiB/s) over the same regions\n", scan * 1e3,
                gib / scan);
    std::printf("ratio search/memchr: %.2f\n", search / scan);
    std::printf("hit through the hint: %6.1f ms  (%llu candidates)\n", hint * 1e3,
                static_cast<unsigned long long>(hinted.candidates));
    return 0;
}
