/*
 * Tells the character from the weight range a number falls in and works out the weight a stage
 * shows.
 */
#include "gameui/page_weight.h"

#include <cmath>

namespace ampleform {
namespace {

constexpr std::uint32_t kLightest = 100;
constexpr std::uint32_t kLightestJason = 165;
constexpr std::uint32_t kHeaviest = 290;

} // namespace

Character page_character(std::uint32_t pounds) {
    if (pounds >= kLightest && pounds < kLightestJason)
        return Character::lucia;
    if (pounds >= kLightestJason && pounds <= kHeaviest)
        return Character::jason;
    return Character::none;
}

std::int32_t stage_weight(std::uint32_t pounds, WeightFactor factor) {
    // With keep 0.5 and add 20, 165 pounds give 102.5, which becomes 103.
    return static_cast<std::int32_t>(
        std::llround(double{factor.keep} * static_cast<double>(pounds) + double{factor.add}));
}

} // namespace ampleform
