// The one stand-in game the process's binding is bound to, kept for all the
// tests of this program: binding happens once per process, so every test
// that needs a bound game shares this one.
#pragma once

#include "game.h"
#include "game/binding.h"
#include "level_report.h"

namespace ampleform::testing {

struct BoundGame {
    BoundGame() : report(game.image()) { bound = bind_game_image(); }
    standin::Game game;
    standin::LevelReport report;
    bool bound = false;
};

// Made on first use, before any host hears the binding's line.
inline BoundGame& bound_game() {
    static BoundGame bound;
    return bound;
}

} // namespace ampleform::testing
