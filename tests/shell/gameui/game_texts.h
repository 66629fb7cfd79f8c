// The stand-in game's text system and screens on the shell tests' bound
// game, made once for the process as the game is.
#pragma once

#include "pause_menu.h"
#include "testbed/bound_game.h"
#include "text_system.h"

namespace ampleform::testing {

struct GameTexts {
    GameTexts() : texts(bound_game().game.image()), menu(bound_game().game.image(), texts) {}
    standin::TextSystem texts;
    standin::PauseMenu menu;
};

inline GameTexts& game_texts_of_bound_game() {
    static GameTexts made;
    return made;
}

} // namespace ampleform::testing
