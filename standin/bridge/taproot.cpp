// The stand-in Taproot bridge: collects a native's arguments and hands the
// call to whatever game the stand-in process connected. Natives are called on
// one thread only, so one argument list and one result area serve.
#include "taproot_game.h"

#include <array>
#include <vector>

namespace {

TaprootGame connected{};
std::uint64_t pending_hash = 0;
std::vector<std::uint64_t> pending_args;
std::array<std::uint64_t, 4> result_area{};

} // namespace

extern "C" {

void taproot_standin_connect(const TaprootGame* game) {
    connected = game != nullptr ? *game : TaprootGame{};
}

void* getGameBase() {
    return connected.base;
}

void nativeInit(std::uint64_t hash) {
    pending_hash = hash;
    pending_args.clear();
}

void nativePush64(std::uint64_t value) {
    pending_args.push_back(value);
}

std::uint64_t* nativeCall() {
    result_area.fill(0);
    if (connected.dispatch != nullptr) {
        connected.dispatch(connected.ctx, pending_hash, pending_args.data(),
                           static_cast<int>(pending_args.size()), result_area.data());
    }
    return result_area.data();
}
}
