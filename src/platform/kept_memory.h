// Memory that the game is pointed at, so that it has to stay mapped after the
// plug-in is unloaded: committed read-write and never freed.
#pragma once

#include <cstddef>

namespace ampleform::platform {

// size bytes, zeroed; null when the system has none to give.
void* make_kept_memory(std::size_t size);

} // namespace ampleform::platform
