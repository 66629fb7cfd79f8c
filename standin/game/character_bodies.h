// The bodies the game gives Jason and Lucia: which body controls each one's
// body control block holds and the values the game sets at each fat level.
#pragma once

#include <cstdint>
#include <vector>

namespace standin {

enum class Character { jason, lucia };

// The models' hashes, which the natives report for a ped.
inline constexpr std::uint32_t kJasonModelHash = 0x072B3FF4;
inline constexpr std::uint32_t kLuciaModelHash = 0xD058819F;

// The control the body's growth shows in most, which skeletons follow.
inline constexpr std::uint32_t kBellyFatControl = 0xEFC858C0;

struct BodyControl {
    std::uint32_t id;
    float value;
};

// The character's body controls with the game's own values at a fat level
// (0 Low .. 3 Max): the fat controls as the level has them, every other one
// at the character's base value.
std::vector<BodyControl> character_body(Character character, int level);
// Float controls every body also holds that are none of the character sliders'.
std::vector<BodyControl> foreign_controls();
// A control of the other character's body that this one holds with another
// type than float.
std::uint32_t non_float_control(Character character);
// Whether the game applies the control with the muscle values.
bool is_muscle_control(std::uint32_t id);

} // namespace standin
