// The game the demo plays: build 1.0.2.1's image, connected to the Taproot
// bridge so that getGameBase finds it, and a record of every native the
// plug-in runs through the bridge. The game knows no natives yet, so each
// one's result stays zero.
#pragma once

#include "game_image.h"

#include <cstdint>
#include <vector>

namespace standin::demo {

class DemoGame {
  public:
    DemoGame();
    ~DemoGame();
    DemoGame(const DemoGame&) = delete;
    DemoGame& operator=(const DemoGame&) = delete;

    // The hash of each native run, in order.
    const std::vector<std::uint64_t>& natives_run() const { return natives_run_; }

  private:
    static void run_native(void* ctx, std::uint64_t hash, const std::uint64_t* args, int count,
                           std::uint64_t result[4]);

    GameImage image_;
    std::vector<std::uint64_t> natives_run_;
};

} // namespace standin::demo
