/*
 * Works out which controls to set on a ped for a stage and refills the caller's map with them. A
 * stage up to kMax copies that level's reference body, unless the game already has the ped at that
 * level. A later stage passes each of the ped's own controls through grown_control_value, which
 * gives none for a control that would stay where the game put it, so the map may end up empty.
 */
#include "shapes/stage_body_values.h"

#include "shapes/body_value_rules.h"
#include "shapes/slider_catalogue.h"
#include "stages/stage_names.h"

#include <algorithm>
#include <cmath>

namespace ampleform {
namespace {

constexpr float kSameValue = 0.0001f;

float value_or(const ControlValues& values, ControlId id, float fallback) {
    const auto found = values.find(id);
    return found != values.end() ? found->second : fallback;
}

// The game's own body of a level, on the controls the ped has.
void level_body(const ControlValues& own, const ControlValues& level, ControlRefill& refill) {
    for (const auto& [control, value] : level)
        if (own.contains(control))
            refill.put(control, clamp_body_value(value));
}

} // namespace

ControlValues stage_body_values(int stage, const ControlValues& own, float hold_in, int vanilla,
                                const ReferenceBodies& reference, const MaxBody& max_body) {
    ControlValues values;
    stage_body_values(stage, own, hold_in, vanilla, reference, max_body, values);
    return values;
}

void stage_body_values(int stage, const ControlValues& own, float hold_in, int vanilla,
                       const ReferenceBodies& reference, const MaxBody& max_body,
                       ControlValues& values) {
    // Made before the early returns, so that a stage that sets nothing still refills values, with
    // no entries put.
    ControlRefill refill(values);
    if (stage < 0)
        return;
    if (stage <= kMax) {
        if (stage != vanilla)
            level_body(own, reference[stage], refill);
        return;
    }
    if (!max_body.loaded)
        return;

    const float fraction = stage_fraction(stage);
    for (const auto& [control, own_value] : own)
        if (const std::optional<float> value =
                grown_control_value(control, own_value, fraction, hold_in, reference, max_body))
            refill.put(control, *value);
}

std::optional<float> grown_control_value(ControlId control, float own_value, float fraction,
                                         float hold_in, const ReferenceBodies& reference,
                                         const MaxBody& max_body) {
    const SliderRow* row = slider_of_control(control);
    float value = 0;
    if (row != nullptr && row->kind == SliderKind::muscle) {
        const float added = value_or(max_body.muscle_additions, control, 0.0f) * fraction;
        // Left before the clamp, so a muscle control without an addition keeps its own value
        // whatever the clamp would do.
        if (added == 0.0f)
            return std::nullopt;
        value = own_value + added;
    } else {
        // A control in neither body falls back to its own value for both start and target. With
        // start 0.4, target 0.9 and fraction 0.2 the value is 0.5.
        const float start = value_or(reference[kMax], control, own_value);
        const float target = value_or(max_body.values_at_max, control, start);
        value = start + (target - start) * fraction;
        if (control == kLoveHandlesControl && hold_in > 0.0f && value > start) {
            // Clamped first so that the hold works back from a value the ped can have: grown 0.9
            // from start 0.5 with hold_in 0.25 gives 0.8, and a hold_in of 1 or more gives start.
            const float grown = clamp_body_value(value);
            value = grown + (start - grown) * std::min(hold_in, 1.0f);
        }
    }
    value = clamp_body_value(value);
    if (std::fabs(value - own_value) <= kSameValue)
        return std::nullopt;
    return value;
}

} // namespace ampleform
