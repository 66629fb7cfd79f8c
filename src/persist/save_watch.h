// The save watch: the game executable's CreateFileW imports go through a hook
// that notes every open of a file under a save slot, for the tick's
// save-slot step. Installed when the library is attached, so that the saves
// the game reads while it starts are seen.
#pragma once

#include "game/code_hook.h"

namespace ampleform {

// Hooks every import entry that holds kernel32's or kernelbase's CreateFileW;
// true when at least one is hooked (at once when they are already).
bool install_save_watch();
// Puts the system's address back in every hooked entry and waits for the
// threads inside the hook. Nothing when no entry is hooked.
HookRemoval remove_save_watch();
// How many import entries are hooked now.
int hooked_import_count();
// Whether the event list's lock exists: from the first install on.
bool save_watch_active();
// The tick's save-slot step: takes the waiting events and works through them.
void save_slot_step(double clock);

} // namespace ampleform
