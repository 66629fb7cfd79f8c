// Figures for game access, each side by side with the plain operation over the
// same memory: an 8-byte guarded read against a memcpy call, a recovered fault,
// and the signature search of a stand-in image against memchr for the
// signature's first byte.
#include "bench_timing.h"
#include "game/guarded_memory.h"
#include "game/signature.h"
#include "game_image.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <windows.h>

namespace {

using ampleform::bench::now_seconds;

using ampleform::bench::fastest;

// Called through a pointer the compiler can't see through, so it stays a call.
void* (*volatile g_memcpy)(void*, const void*, std::size_t) = std::memcpy;
// Volatile, so each store counts as an effect and the compiler can't drop the loops whose results
// end up here.
volatile std::uint64_t g_sink;

void bench_reads() {
    constexpr int kReads = 10'000'000;
    std::uint64_t source[64];
    for (int i = 0; i < 64; ++i)
        source[i] = static_cast<std::uint64_t>(i) * 0x9E3779B97F4A7C15u;
    const double guarded = fastest(5, [&] {
        std::uint64_t sum = 0;
        for (int i = 0; i < kReads; ++i) {
            std::uint64_t value;
            // The mask keeps the reads within the same 512 bytes, so the figure is mostly the cost
            // of the call and its guard, not of cache misses. The memcpy loop below walks the same
            // addresses.
            ampleform::safe_read(reinterpret_cast<std::uintptr_t>(&source[i & 63]), &value, 8);
            sum += value;
        }
        g_sink = sum;
    });
    const double plain = fastest(5, [&] {
        std::uint64_t sum = 0;
        for (int i = 0; i < kReads; ++i) {
            std::uint64_t value;
            g_memcpy(&value, &source[i & 63], 8);
            sum += value;
        }
        g_sink = sum;
    });
    // Seconds for the whole loop become nanoseconds a read: 0.02 s over 10,000,000 reads is 2 ns.
    std::printf("8-byte read:  safe_read %.2f ns, memcpy call %.2f ns, ratio %.2f\n",
                guarded / kReads * 1e9, plain / kReads * 1e9, guarded / plain);

    constexpr int kFaults = 20'000;
    // Reserved but never committed, the page has no memory behind it, so every read of it faults,
    // and no other allocation can land there while the loop runs.
    void* block = VirtualAlloc(nullptr, 0x1000, MEM_RESERVE, PAGE_NOACCESS);
    const double faulting = fastest(3, [&] {
        std::uint64_t value;
        for (int i = 0; i < kFaults; ++i)
            g_sink = ampleform::safe_read(reinterpret_cast<std::uintptr_t>(block), &value, 8);
    });
    VirtualFree(block, 0, MEM_RELEASE);
    std::printf("recovered fault: %.2f us per safe_read\n", faulting / kFaults * 1e6);
}

void bench_search() {
    constexpr std::uint64_t kCode = 0x1000000;
    constexpr std::size_t kCodeSize = 64u << 20;
    standin::GameImage image;
    image.commit(kCode, kCodeSize, PAGE_READWRITE);
    auto* code = reinterpret_cast<std::uint8_t*>(image.at(kCode));
    std::uint32_t seed = 0x5EED;
    for (std::size_t i = 0; i < kCodeSize; ++i) {
        seed = seed * 1664525u + 1013904223u;
        // The fixed seed gives the same bytes on every run. The top byte is taken because the low
        // bits of such a generator repeat after short periods.
        code[i] = static_cast<std::uint8_t>(seed >> 24);
    }
    // A signature of 16 bytes near the region's end, once.
    std::uint8_t* planted = code + kCodeSize - 4096;
    // Nothing is written at the planted place: the pattern is spelled from the 16 bytes already
    // there, each as two hex digits and a space, so 0x4F adds "4F ".
    std::string pattern;
    for (int i = 0; i < 16; ++i) {
        char token[4];
        std::snprintf(token, sizeof token, "%02X ", planted[i]);
        pattern += token;
    }
    DWORD previous = 0;
    VirtualProtect(code, kCodeSize, PAGE_EXECUTE_READ, &previous);

    const auto base = reinterpret_cast<std::uintptr_t>(image.base());
    std::uintptr_t found = 0;
    const double search =
        fastest(5, [&] { found = ampleform::find_unique_in_image(base, pattern).value_or(0); });
    const std::uint8_t first = planted[0];
    std::size_t hits = 0;
    const double scan = fastest(5, [&] {
        // Reset on each run, so the count printed is that of one pass. About one byte in 256
        // matches, some 262,000 hits in 64 MiB, and each costs a new memchr call.
        hits = 0;
        const std::uint8_t* at = code;
        const std::uint8_t* end = code + kCodeSize;
        while ((at = static_cast<const std::uint8_t*>(std::memchr(at, first, end - at))) !=
               nullptr) {
            ++hits;
            ++at;
        }
    });
    std::printf("signature search, %zu MiB of code (%s): find_unique %.2f ms, memchr for its "
                "first byte %.2f ms (%zu hits), ratio %.2f\n",
                kCodeSize >> 20,
                found == reinterpret_cast<std::uintptr_t>(planted) ? "found" : "NOT FOUND",
                search * 1e3, scan * 1e3, hits, search / scan);
}

} // namespace

int main() {
    bench_reads();
    bench_search();
}
