// Each character's own body: the value that a body slider's 0 stands for on
// each control the character has. Only the sliders whose first control the
// character has are offered to it.
#pragma once

#include "base/character.h"
#include "base/control_values.h"
#include "shapes/slider_catalogue.h"

namespace ampleform {

// The whole base body of the character (Jason 52 controls, Lucia 51).
const ControlValues& base_body(Character character);
// The base value of a control; 0 for a control the character does not have.
float base_value(Character character, ControlId id);
bool has_control(Character character, ControlId id);

// The lowest value a body slider takes for the character: -100 with a second
// control, else as low as keeps the control at -0.5 or above, at most 100 below 0.
int lowest_body_value(Character character, const SliderRow& row);
// The highest value of every body slider.
inline constexpr int kHighestBodyValue = 200;

} // namespace ampleform
