// The pose path's float inverse trigonometry against the C library's in
// double, over every direction and the whole of [-1, 1].
#include "clothes/fast_angle.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>

namespace ampleform {
namespace {

// Sweeps the float functions over dense inputs, keeps the largest absolute difference from the
// double-precision library call and holds it to one tolerance at the end of the sweep. Separate
// cases pin what a sweep can't show: results on the axes, the sign of zero, and NaN for input that
// is NaN or out of the domain.
constexpr double kTolerance = 5e-7; // radians, the bound fast_angle.h states

TEST(FastAngle, Atan2FollowsTheLibraryInEveryDirectionAndAtEveryScale) {
    constexpr int kSteps = 200'000;
    double worst = 0;
    // The angle depends only on the ratio and signs of y and x, so the same circle is walked at
    // lengths from 1e-6 to 1e4 under the same tolerance.
    for (const float scale : {1e-6f, 0.03f, 1.0f, 7.5f, 1e4f}) {
        for (int i = 0; i <= kSteps; ++i) {
            const double turn = 2 * std::numbers::pi * i / kSteps - std::numbers::pi;
            const float y = static_cast<float>(std::sin(turn)) * scale;
            const float x = static_cast<float>(std::cos(turn)) * scale;
            // Taken from the rounded floats, not from turn, so that the rounding of y and x isn't
            // counted as an error of fast_atan2.
            const double expected = std::atan2(static_cast<double>(y), static_cast<double>(x));
            worst = std::max(worst, std::fabs(fast_atan2(y, x) - expected));
        }
    }
    EXPECT_LE(worst, kTolerance);
}

TEST(FastAngle, Atan2OnTheAxesAndAtZeroAsTheLibrary) {
    constexpr float kPi = std::numbers::pi_v<float>;
    struct Case {
        float y, x, expected;
    };
    for (const Case c :
         {Case{0.0f, 0.0f, 0.0f}, Case{-0.0f, 0.0f, -0.0f}, Case{0.0f, -0.0f, kPi},
          Case{-0.0f, -0.0f, -kPi}, Case{2.0f, 0.0f, kPi / 2}, Case{-2.0f, 0.0f, -kPi / 2},
          Case{0.0f, -3.0f, kPi}, Case{-0.0f, -3.0f, -kPi}, Case{0.0f, 3.0f, 0.0f}}) {
        const float got = fast_atan2(c.y, c.x);
        EXPECT_NEAR(got, c.expected, kTolerance) << c.y << ", " << c.x;
        // EXPECT_NEAR takes 0 and -0 for equal, so the sign is compared on its own.
        EXPECT_EQ(std::signbit(got), std::signbit(c.expected)) << c.y << ", " << c.x;
    }
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(std::isnan(fast_atan2(kNaN, 1.0f)));
    EXPECT_TRUE(std::isnan(fast_atan2(1.0f, kNaN)));
}

TEST(FastAngle, AsinAndAcosFollowTheLibraryOnTheWholeDomain) {
    constexpr int kSteps = 400'000;
    double worst_asin = 0;
    double worst_acos = 0;
    for (int i = 0; i <= kSteps; ++i) {
        const float v = std::clamp(-1.0f + 2.0f * static_cast<float>(i) / kSteps, -1.0f, 1.0f);
        worst_asin = std::max(worst_asin, std::fabs(fast_asin(v) - std::asin(double{v})));
        worst_acos = std::max(worst_acos, std::fabs(fast_acos(v) - std::acos(double{v})));
    }
    // Near the ends, where the curves are steepest.
    for (float v = 1.0f; v > 0.999f; v = std::nextafter(v, 0.0f)) {
        // The sweep above moves by 5e-6, while this loop visits each float down to 0.999, some
        // 6e-8 apart. The acos check takes -v, which covers the end near -1.
        worst_asin = std::max(worst_asin, std::fabs(fast_asin(v) - std::asin(double{v})));
        worst_acos = std::max(worst_acos, std::fabs(fast_acos(-v) - std::acos(double{-v})));
    }
    EXPECT_LE(worst_asin, kTolerance);
    EXPECT_LE(worst_acos, kTolerance);
    EXPECT_TRUE(std::isnan(fast_asin(1.0001f)));
    EXPECT_TRUE(std::isnan(fast_acos(-1.0001f)));
}

} // namespace
} // namespace ampleform
