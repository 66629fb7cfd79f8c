// The few of the played ped's body controls the demo follows: fat on the
// belly, hips, thighs and neck, which her stage moves, and chest muscle, which
// her body at Max leaves alone. Each is named by the slider that drives it.
#pragma once

#include "game.h"

#include <cstdint>
#include <map>
#include <span>
#include <string>

namespace standin::demo {

using BodyValues = std::map<std::uint32_t, float>;

// In the order the demo shows them.
std::span<const std::uint32_t> shown_controls();
// "Belly Fat 0xEFC858C0"
std::string control_name(std::uint32_t id);
// The slider's label alone: "Belly Fat".
std::string slider_label(std::uint32_t id);
// The id alone: "0xEFC858C0".
std::string control_hex(std::uint32_t id);
// The control's value to three places, or "none" when the values lack it.
std::string value_text(const BodyValues& values, std::uint32_t id);

// The shown controls as the ped's block holds them now; a control the block
// does not hold, or whose table is broken, is left out.
BodyValues body_now(const Game& game, PedId ped);
// The values the game itself gives the shown controls every frame.
BodyValues body_of_game(const Game& game, PedId ped);

} // namespace standin::demo
