// Timing for the benchmarks under Wine: the performance counter, and rounds
// of runs side by side, told by their median with the fastest and slowest.
#pragma once

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>
#include <vector>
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

// Seconds per round.
struct Rounds {
    double median = 0;
    double min = 0;
    double max = 0;
};

inline Rounds rounds_of(std::vector<double> seconds) {
    std::sort(seconds.begin(), seconds.end());
    const std::size_t n = seconds.size();
    const double median = n % 2 == 1 ? seconds[n / 2] : (seconds[n / 2 - 1] + seconds[n / 2]) / 2;
    return {median, seconds.front(), seconds.back()};
}

// Each run once a round, one after the other, so that whatever else the
// machine does weighs on all of them alike.
template <typename... Runs>
std::array<Rounds, sizeof...(Runs)> side_by_side(int rounds, Runs&&... runs) {
    std::array<std::vector<double>, sizeof...(Runs)> seconds;
    const auto time = [](auto& run, std::vector<double>& into) {
        const double begin = now_seconds();
        run();
        into.push_back(now_seconds() - begin);
    };
    for (int round = 0; round < rounds; ++round) {
        std::size_t i = 0;
        (time(runs, seconds[i++]), ...);
    }
    std::array<Rounds, sizeof...(Runs)> result;
    for (std::size_t i = 0; i < result.size(); ++i)
        result[i] = rounds_of(std::move(seconds[i]));
    return result;
}

// "what: median M unit (min A, max B)", the seconds scaled to the unit; with
// the bytes a round reads, the median's bandwidth too.
inline void print_rounds(const char* what, const Rounds& rounds, double scale, const char* unit,
                         double bytes = 0) {
    std::printf("%-32s median %9.3f %s (min %9.3f, max %9.3f)", what, rounds.median * scale, unit,
                rounds.min * scale, rounds.max * scale);
    if (bytes > 0)
        std::printf("  %6.2f GB/s", bytes / rounds.median / 1e9);
    std::printf("\n");
}

} // namespace ampleform::bench
