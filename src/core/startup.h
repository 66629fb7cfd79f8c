// Start-up: takes the host table and the data folder, reads the plug-in's
// files, builds its pages and registers its callbacks.
#pragma once

#include "base/host_api.h"

namespace ampleform {

inline constexpr int kStarted = 0;
inline constexpr int kNoDataFolder = 1;
inline constexpr int kHostTableTooSmall = 5;

int start_plugin(const HostApi* api);

} // namespace ampleform
