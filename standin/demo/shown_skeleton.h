// The bones of the played ped's skeleton the demo follows: where the game
// posed each one for her body and where the clothes fit left it.
#pragma once

#include "game.h"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace standin::demo {

// Where the fit moved the bone from where the game posed it, and how far, in metres.
Float3 fit_offset(const Game& game, PedId ped, const std::string& bone);
float fit_move(const Game& game, PedId ped, const std::string& bone);

// How far her left upper arm is turned from its bind pose, in degrees; none
// while the skeleton has no upper arm joint.
std::optional<float> arm_turn_degrees(const Game& game, PedId ped);

// A frame of a walk: whether she was walking, how the game swung her left
// arm, how far it is turned from its bind pose once the fit had it, and how
// far the fit had her lower belly from where it had it at rest, along the
// way she walks (millimetres).
struct WalkFrame {
    bool walking;
    // Degrees the game swings her left arm out (in across the hip below 0).
    float swung_out;
    std::optional<float> arm_degrees;
    float belly_mm;
};
void print_walk_table(const std::string& title, const std::vector<WalkFrame>& frames,
                      std::ostream& out);

// A row a bone: its name, the game's pose, the fit's and how far apart, mm.
void print_bone_table(const std::string& title, const Game& game, PedId ped, std::ostream& out);

} // namespace standin::demo
