// Taking hooks out of the game's code at teardown, and keeping this copy of
// the library in memory when a game thread may still be running in it.
#pragma once

#include "base/in_use.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace ampleform {

// Writes the game's bytes back over a site, up to 200 attempts back to back.
bool unpatch_site(std::uintptr_t site, const std::uint8_t* bytes, std::size_t length);
// Waits up to about two seconds for the threads inside a hook to leave; false
// when some are still inside.
bool wait_until_drained(const std::atomic<int>& in_use);
// The loader is unloading the library: pinning it is no longer possible.
void note_library_unloading();
// Keeps the library loaded for the rest of the process and says why; does
// nothing while the loader is unloading it.
void pin_this_copy(const char* reason);

} // namespace ampleform
