// The one stand-in game the process's binding is bound to: binding happens
// once per process, so every test of the shell that needs it shares this
// game, whichever test binds first.
#pragma once

#include "game.h"
#include "game/binding.h"

namespace ampleform::testing {

struct BoundGame {
    BoundGame() { bound = bind_game_image(); }
    standin::Game game;
    bool bound = false;
};

inline BoundGame& bound_game() {
    static BoundGame bound;
    return bound;
}

} // namespace ampleform::testing
