// What the stand-in game hands the stand-in Taproot bridge: the base address
// getGameBase returns and the function that runs natives. The bridge's own four
// functions are declared here too, so the stand-in process can call them.
#pragma once

#include <cstdint>

extern "C" {

// Runs one native. result is zeroed before the call; a native the game does
// not know leaves it so.
using TaprootDispatch = void (*)(void* ctx, std::uint64_t hash, const std::uint64_t* args,
                                 int count, std::uint64_t result[4]);

struct TaprootGame {
    void* base;
    TaprootDispatch dispatch;
    void* ctx;
};

// The bridge copies the record; null disconnects (getGameBase gives 0 again).
void taproot_standin_connect(const TaprootGame* game);

void* getGameBase();
void nativeInit(std::uint64_t hash);
void nativePush64(std::uint64_t value);
std::uint64_t* nativeCall();
}
