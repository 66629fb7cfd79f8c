// The stand-in game the process's binding is bound to: bound once, before
// any host hears of it, and kept for every test of the program, since the
// binding lasts for the process.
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

inline BoundGame& bound_game() {
    static BoundGame bound;
    return bound;
}

} // namespace ampleform::testing
