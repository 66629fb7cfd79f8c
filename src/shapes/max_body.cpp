/*
 * Turns a shape's percent settings into the record of the body at Max. It starts from the
 * character's base body, moves the one or two controls of each slider by its amount and clamps
 * them, then takes the differences from the base as the additions. The remaining amounts are read
 * through shown_value, so a setting the shape lacks comes out as its default.
 */
#include "shapes/max_body.h"

#include "shapes/base_body.h"
#include "shapes/body_value_rules.h"

#include <algorithm>

namespace ampleform {
namespace {

// The shape's marker of -11 becomes the record's -1000; other gaps pass through unchanged.
float arm_gap(float setting) {
    return setting == kNeverPushedMarker ? kArmGapNeverPushed : setting;
}

} // namespace

MaxBody derive_max_body(Character character, const BodyShape& shape) {
    MaxBody body;
    if (shape.empty())
        return body;

    body.values_at_max = base_body(character);
    for (const SliderRow& row : slider_rows()) {
        const float amount = shown_value(shape, row.key) / 100.0f;
        if (amount == 0.0f)
            continue;
        // A positive amount raises the first control, a negative one the
        // second; a single control takes both signs.
        const bool two_way = row.second != 0;
        // A setting of -30 gives -0.3: of two controls the first stays at its base and the second
        // rises by 0.3, while a single control takes the -0.3 itself.
        const float first_raise = two_way && amount < 0.0f ? 0.0f : amount;
        body.values_at_max[row.first] =
            clamp_body_value(base_value(character, row.first) + first_raise);
        if (two_way)
            body.values_at_max[row.second] =
                clamp_body_value(base_value(character, row.second) + std::max(-amount, 0.0f));
    }
    // Taken after the clamping, so an addition is what the control really gained and not the
    // amount the slider asked for.
    for (const auto& [control, value] : body.values_at_max)
        body.muscle_additions[control] = value - base_value(character, control);

    body.arm_gap_with_muscle = arm_gap(shown_value(shape, "fit.arm_gap"));
    body.arm_gap_no_muscle = arm_gap(shown_value(shape, "fit.arm_gap_no_muscle"));
    body.shoulder_width = shown_value(shape, "fit.shoulder_w");
    body.arms_out = shown_value(shape, "fit.arms_out");
    body.belly_swing = shown_value(shape, "physics.belly");
    body.belly_softness = shown_value(shape, "physics.belly_soft");
    body.belly_settling = shown_value(shape, "physics.belly_rest");
    body.weight = shown_value(shape, "stats.weight");
    body.cheeks = shown_value(shape, "face.cheeks");
    body.jaw = shown_value(shape, "face.jaw");
    body.chin = shown_value(shape, "face.chin");
    body.loaded = true;
    return body;
}

} // namespace ampleform
