// The way the plug-in has the game send a face block to the graphics card
// again. The game's routine that sends a buffer again is entered through a
// layer in front of it (a jump over its first pushes); the layer sends the
// buffer a request names and goes on into the routine. The plug-in calls the
// routine with a request of its own, and its face stub, jumped to from the
// routine's body, sends that request straight back to the caller, so that
// only the layer's part runs; every other call goes on into the routine.
#pragma once

#include "game/code_hook.h"

#include <cstdint>

namespace ampleform {

// Once in place, stays until removed; logs "face: the way to send a buffer
// again is in" or why not.
bool install_face_detour();
bool face_detour_in_place();
// Asks the game to send the size bytes at data again, through the layer;
// false when the call faulted (the fault flag is then raised).
bool send_face_again(std::uintptr_t data, std::uint32_t size);
// Writes the routine's own bytes back; the stub stays for the process.
HookRemoval remove_face_detour();

} // namespace ampleform
