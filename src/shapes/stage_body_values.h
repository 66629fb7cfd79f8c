// The body values of a ped at a stage: up to stage 3 the game's own body for
// that level, from stage 4 a tenth more of the way from the game's own Max
// body to the body at Max with each stage, muscle added on top.
#pragma once

#include "base/control_values.h"
#include "shapes/max_body.h"
#include "stages/reference_bodies.h"

#include <optional>

namespace ampleform {

// The control that a garment's love-handle setting holds back.
inline constexpr ControlId kLoveHandlesControl = 0xB0C81E7F;

// The controls to set on a ped and their values; a control left out keeps
// what the game gives it. own: the values the game gave the ped's controls.
// hold_in: the largest love-handle setting of the ped's garments / 100.
// vanilla, reference and max_body are those of the ped's character.
ControlValues stage_body_values(int stage, const ControlValues& own, float hold_in, int vanilla,
                                const ReferenceBodies& reference, const MaxBody& max_body);
// The same into values (another map than own), filled again: the tick's
// form, which keeps one map from frame to frame.
void stage_body_values(int stage, const ControlValues& own, float hold_in, int vanilla,
                       const ReferenceBodies& reference, const MaxBody& max_body,
                       ControlValues& values);

// One control of a body grown past the game's Max (a stage from "Chubby 1"
// on, at its fraction, with a body at Max loaded): its value, or none when it
// stays as the game has it. Allocates nothing.
std::optional<float> grown_control_value(ControlId control, float own_value, float fraction,
                                         float hold_in, const ReferenceBodies& reference,
                                         const MaxBody& max_body);

} // namespace ampleform
