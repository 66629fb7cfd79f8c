// The bones of the played ped's skeleton the demo follows: where the game
// posed each one for her body and where the clothes fit left it.
#pragma once

#include "game.h"

#include <ostream>
#include <string>

namespace standin::demo {

// How far the fit moved the bone from where the game posed it, in metres.
float fit_move(const Game& game, PedId ped, const std::string& bone);

// A row a bone: its name, the game's pose, the fit's and how far apart, mm.
void print_bone_table(const std::string& title, const Game& game, PedId ped, std::ostream& out);

} // namespace standin::demo
