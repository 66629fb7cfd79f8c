// The pose path's float atan2 and asin beside the C library's, on the same
// arguments in the same rounds: ns per call, and last the ratio of each.
#include "bench_timing.h"
#include "clothes/fast_angle.h"

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace {

constexpr int kRounds = 11;
constexpr int kPasses = 200;
constexpr std::size_t kArguments = 4096;

// Sums every result so that no call is left out.
template <typename Angle>
float sum_over(const std::vector<float>& a, const std::vector<float>& b, Angle angle) {
    float sum = 0;
    for (int pass = 0; pass < kPasses; ++pass)
        for (std::size_t i = 0; i < a.size(); ++i)
            sum += angle(a[i], b[i]);
    return sum;
}

} // namespace

int main() {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(-1.0f, 1.0f);
    std::vector<float> y(kArguments), x(kArguments);
    for (std::size_t i = 0; i < kArguments; ++i) {
        y[i] = coordinate(random);
        x[i] = coordinate(random);
    }
    volatile float sink = 0;
    const auto library_atan2 = [](float a, float b) { return std::atan2(a, b); };
    const auto library_asin = [](float a, float) { return std::asin(a); };
    const auto ours_asin = [](float a, float) { return ampleform::fast_asin(a); };
    const auto rounds = ampleform::bench::side_by_side(
        kRounds, [&] { sink = sink + sum_over(y, x, library_atan2); },
        [&] { sink = sink + sum_over(y, x, ampleform::fast_atan2); },
        [&] { sink = sink + sum_over(y, x, library_asin); },
        [&] { sink = sink + sum_over(y, x, ours_asin); });
    const double per_call = 1e9 / (kPasses * static_cast<double>(kArguments));
    ampleform::bench::print_rounds("std::atan2", rounds[0], per_call, "ns");
    ampleform::bench::print_rounds("fast_atan2", rounds[1], per_call, "ns");
    ampleform::bench::print_rounds("std::asin", rounds[2], per_call, "ns");
    ampleform::bench::print_rounds("fast_asin", rounds[3], per_call, "ns");
    std::printf("ratio fast/library of the medians: atan2 %.3f, asin %.3f\n",
                rounds[1].median / rounds[0].median, rounds[3].median / rounds[2].median);
    return 0;
}
