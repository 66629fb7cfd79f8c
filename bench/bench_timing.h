// Timing for the benchmarks under Wine: the performance counter, and the
// fastest of a few rounds (the least disturbed by the rest of the machine).
#pragma once

#include <algorithm>
#include <windows.h>

namespace ampleform::bench {

inline double now_seconds() {
    static const double frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart);
    }();
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) / frequency;
}

// The fastest of a few rounds, in seconds per round.
template <typename Run>
double fastest(int rounds, Run&& run) {
    double best = 1e30;
    for (int i = 0; i < rounds; ++i) {
        const double begin = now_seconds();
        run();
        best = std::min(best, now_seconds() - begin);
    }
    return best;
}

} // namespace ampleform::bench
