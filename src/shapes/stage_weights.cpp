/*
 * Keeps two factors for each character and stage in a table that update_stage_weight_factors fills
 * from the bodies at Max and stage_weight_factor only loads from.
 */
#include "shapes/stage_weights.h"

#include "shapes/bodies.h"
#include "shapes/body_value_rules.h"
#include "stages/stage_names.h"

#include <array>
#include <atomic>

namespace ampleform {
namespace {

struct AtomicFactor {
    std::atomic<float> keep{1};
    std::atomic<float> add{0};
};

PerCharacter<std::array<AtomicFactor, kStageCount>> g_factors;

} // namespace

void update_stage_weight_factors(Switches& switches) {
    for (Character character : kCharacters) {
        const float weight = max_body_of(character)->weight;
        for (int stage = 0; stage < kStageCount; ++stage) {
            // Without a weight for Max this gives keep 1 and add 0. With weight 120 and fraction
            // 0.3, keep is 0.7 and add 36, so a game weight of 90 becomes 99.
            const float grown = weight > 0 ? stage_fraction(stage) : 0.0f;
            g_factors[character][stage].keep.exchange(1 - grown);
            g_factors[character][stage].add.exchange(grown * weight);
        }
    }
    switches.note_change();
}

WeightFactor stage_weight_factor(Character character, int stage) {
    if (row_of(character) >= kCharacterCount || stage < 0 || stage >= kStageCount)
        return {};
    const AtomicFactor& factor = g_factors[character][stage];
    return {factor.keep.load(), factor.add.load()};
}

} // namespace ampleform
