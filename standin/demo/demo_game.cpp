/*
 * Keeps the bridge connected to this game for the object's lifetime and records the hash of each
 * native run.
 */
#include "demo_game.h"

#include "taproot_game.h"

namespace standin::demo {

DemoGame::DemoGame() {
    const TaprootGame game{image_.base(), &DemoGame::run_native, this};
    taproot_standin_connect(&game);
}

DemoGame::~DemoGame() {
    // Disconnects before the members are destroyed, since the bridge was given this object's
    // address.
    taproot_standin_connect(nullptr);
}

void DemoGame::run_native(void* ctx, std::uint64_t hash, const std::uint64_t*, int,
                          std::uint64_t[4]) {
    static_cast<DemoGame*>(ctx)->natives_run_.push_back(hash);
}

} // namespace standin::demo
