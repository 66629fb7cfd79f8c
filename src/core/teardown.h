// Stopping the plug-in: writes what is unsaved and returns how long it took.
#pragma once

#include <cstdint>

namespace ampleform {

// Runs once per start (the started flag guards it); returns milliseconds.
std::uint32_t teardown();

} // namespace ampleform
