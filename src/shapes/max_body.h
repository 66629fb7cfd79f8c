// What a character's body at Max comes to: the control values at Max, the
// muscle each muscle slider adds, and the pose, physics, weight and face
// amounts, read by the body, clothes fit, belly, face and pause menu work.
#pragma once

#include "base/character.h"
#include "base/control_values.h"
#include "shapes/slider_catalogue.h"

namespace ampleform {

// The arm gap the arm code takes as "never pushed".
inline constexpr float kArmGapNeverPushed = -1000.0f;

struct MaxBody {
    bool loaded = false;
    ControlValues values_at_max;
    // For each control at Max: its value at Max minus its base body value.
    ControlValues muscle_additions;
    float shoulder_width = 0;                       // cm
    float arms_out = 0;                             // degrees
    float arm_gap_no_muscle = kArmGapNeverPushed;   // cm
    float arm_gap_with_muscle = kArmGapNeverPushed; // cm
    float belly_swing = 0;                          // percent
    float belly_softness = 50;                      // percent
    float belly_settling = 50;                      // percent
    float weight = 0;                               // pounds
    float cheeks = 0, jaw = 0, chin = 0;            // percent
};

// The record of the shape; an empty shape gives the unloaded record.
MaxBody derive_max_body(Character character, const BodyShape& shape);

} // namespace ampleform
