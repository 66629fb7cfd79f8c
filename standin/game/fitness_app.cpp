/*
 * Looks up the body line and the level's word inside one GameNight::on_game_thread call; a line
 * without the mark comes back unchanged, and levels outside 0 to 3 are clamped.
 */
#include "fitness_app.h"

#include "game_night.h"

#include <algorithm>

namespace standin {
namespace {

constexpr std::string_view kLevelPlace = "~3~";

} // namespace

std::string FitnessApp::draw_body_line(int level) const {
    std::string line;
    GameNight::on_game_thread([&] {
        line = texts_.look_up(kFitnessBodyLineText);
        const std::size_t place = line.find(kLevelPlace);
        if (place != std::string::npos) {
            line.replace(place, kLevelPlace.size(),
                         texts_.look_up(kLevelWordTexts[std::clamp(level, 0, 3)]));
        }
    });
    return line;
}

} // namespace standin
