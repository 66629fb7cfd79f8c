/*
 * Matches a measured value to one of four levels, giving kUnknown when none is near enough.
 */
#include "stages/body_check.h"

#include <gtest/gtest.h>

namespace ampleform {
namespace {

TEST(ClosestLevel, PicksTheNearestLevelWithinTolerance) {
    const std::array<float, kLevelCount> levels{0.0f, 0.3f, 0.5f, 0.9f};
    EXPECT_EQ(closest_level(0.31f, levels), kMedium);
    EXPECT_EQ(closest_level(0.89f, levels), kMax);
    EXPECT_EQ(closest_level(0.4f, levels), kUnknown) << "nothing within 0.02";
    EXPECT_EQ(closest_level(0.025f, levels), kUnknown);
}

TEST(ClosestLevel, EqualDistancesGoToTheHigherLevel) {
    // 0.5 +- 1/128: the same distance, exactly.
    EXPECT_EQ(closest_level(0.5f, {0.5078125f, 0.4921875f, 0.8f, 0.9f}), kMedium);
    // Three levels tie at distance 0; the highest of them wins, not the first found.
    EXPECT_EQ(closest_level(0.0f, {0.0f, 0.0f, 0.0f, 0.5f}), kHigh);
}

} // namespace
} // namespace ampleform
