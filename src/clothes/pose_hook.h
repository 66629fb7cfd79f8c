// The pose hook: the game's pose routine patched to a marked stub whose
// callback shapes every pose of a skeleton the clothes fit has published a
// record for, on the game's thread that posed it. A fault inside is caught
// there: the pose goes back to what the game made, nothing is published any
// more and the clothes fit stays off until the game is restarted.
#pragma once

#include "game/code_hook.h"

namespace ampleform {

// Puts the hook in place, or only sets its callback when the stub is in
// place already (a later copy of the plug-in). Empty on success, else why it
// can't run. On the tick thread, once the game is bound.
const char* install_pose_hook();
// The routine jumps to the stub and the stub calls this copy's callback.
bool pose_hook_ready();
// Teardown: the stub passes every pose straight through from here on; waits
// for the poses being worked on. Stub and patch stay in the game's code.
HookRemoval silence_pose_hook();

} // namespace ampleform
