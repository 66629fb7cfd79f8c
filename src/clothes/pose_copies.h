// The hooks on the game's pose job and copy job routines, which put copies
// of finished poses into further buffers (the loose sleeves are driven from
// them): both routines patched to marked stubs, whose callbacks run on the
// game's worker threads right after the routine. The pose job's notes where
// a shaped skeleton's arm bones lie in its owner's buffers; the copy job's
// gives each copy the widened shoulders and turned arms. A fault inside
// either is caught there: the copies are left as the game makes them from
// then on, until the game is restarted.
#pragma once

#include "game/code_hook.h"
#include "game/hook_stub.h"

#include <array>

namespace ampleform {

// After the pose hook is in place, once per process (again after a
// teardown): both hooks, the copy job's only when the pose job's went in;
// logs how it went. On the tick thread.
void install_copy_hooks();

// One of the two sites: the stub adopted or made and patched in, and the
// callback set. Empty on success, else why not.
const char* install_site_hook(MarkedHook& site, MarkedHook::Callback callback);

// Teardown: the copy job's stub, then the pose job's, pass every call
// straight through from here on, each once its callbacks are left; a later
// start installs again. Stubs and patches stay in the game's code.
std::array<HookRemoval, 2> silence_copy_hooks();

} // namespace ampleform
