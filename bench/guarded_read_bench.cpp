// The guarded 8-byte read side by side with a plain 8-byte load made through a
// call the compiler can't see through, as safe_read is one; and the cost of a
// read that faults and is recovered.
#include "bench_timing.h"
#include "game/guarded_memory.h"

#include <cstdint>
#include <cstdio>
#include <windows.h>

namespace {

using namespace ampleform;

constexpr int kRounds = 15;
constexpr int kReads = 10'000'000;
constexpr int kFaults = 20'000;

volatile std::uint64_t g_sink;

__attribute__((noinline)) std::uint64_t plain_load(std::uintptr_t address) {
    return *reinterpret_cast<const std::uint64_t*>(address);
}
// Called through a pointer the compiler can't see through, so that it stays a
// call of its own every time.
std::uint64_t (*volatile g_plain_load)(std::uintptr_t) = plain_load;

} // namespace

int main() {
    std::uint64_t source[64];
    for (int i = 0; i < 64; ++i)
        source[i] = static_cast<std::uint64_t>(i) * 0x9E3779B97F4A7C15u;
    const auto address = [&](int i) { return reinterpret_cast<std::uintptr_t>(&source[i & 63]); };
    std::uint64_t (*const load)(std::uintptr_t) = g_plain_load;

    const auto [guarded, plain] = bench::side_by_side(
        kRounds,
        [&] {
            std::uint64_t sum = 0;
            for (int i = 0; i < kReads; ++i) {
                std::uint64_t value;
                safe_read(address(i), &value, sizeof value);
                sum += value;
            }
            g_sink = sum;
        },
        [&] {
            std::uint64_t sum = 0;
            for (int i = 0; i < kReads; ++i)
                sum += load(address(i));
            g_sink = sum;
        });

    void* block = VirtualAlloc(nullptr, 0x1000, MEM_RESERVE, PAGE_NOACCESS);
    const auto [faulting] = bench::side_by_side(kRounds, [&] {
        std::uint64_t value;
        for (int i = 0; i < kFaults; ++i)
            g_sink = safe_read(reinterpret_cast<std::uintptr_t>(block), &value, sizeof value);
    });
    VirtualFree(block, 0, MEM_RELEASE);

    std::printf("8-byte reads, %d a round, %d rounds:\n", kReads, kRounds);
    bench::print_rounds("  safe_read", guarded, 1e9 / kReads, "ns");
    bench::print_rounds("  plain load, a call", plain, 1e9 / kReads, "ns");
    bench::print_rounds("  safe_read that faults", faulting, 1e6 / kFaults, "us");
    std::printf("  ratio safe_read/plain load: %.2f\n", guarded.median / plain.median);
    return 0;
}
