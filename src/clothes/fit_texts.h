// The texts of the clothes fit: the "clothes:" line of each fitted character,
// the summary line of what the poses did, and the Clothes Fit Now row.
#pragma once

#include "clothes/pose_table.h"
#include "clothes/worn_garments.h"

#include <cstddef>
#include <optional>
#include <string>

namespace ampleform {

// The longest "clothes:" line of a character.
inline constexpr std::size_t kLongestCharacterFitLine = 639;

// What a character's line says.
struct CharacterFit {
    const char* name;
    int stage;
    float shoulder_width_cm; // the stage's share of it
    float arms_out_deg;      // the stage's share of it
    // The gap the arms keep off the hips, cm; none when they are never pushed.
    std::optional<float> arm_gap_cm;
    float belly_percent;
    const WornGarments* worn;
};

// "<name> stage <stage>: shoulder width ... cm, arms out ... deg, arm gap ...,
// belly physics ...%", then each slot worn with its size and belly size, then
// the skin and love-handle values of the garments worn; at most 639 characters.
std::string character_fit_line(const CharacterFit& fit);

// How far the poses moved garments and skin, and what they did to arms,
// belly and copies; takes the belly swing back to 0.
std::string fit_summary_line(FitCounters& counters);

// What the clothes fit stands at, for the Clothes Fit Now row.
struct FitNow {
    const char* off_reason; // empty while none
    bool faulted_while_posing;
    bool stopped;
    bool switched_on;
    float moved_off_m;
    float skin_in_m;
    float shoulder_width_cm;
    float arms_out_deg;
};

std::string clothes_fit_now_text(const FitNow& now);

} // namespace ampleform
