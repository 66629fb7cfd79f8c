// Body control values: the game's per-ped body parameters, named by 32-bit
// control ids, kept in maps ordered by the unsigned id.
#pragma once

#include <cstdint>
#include <map>

namespace ampleform {

using ControlId = std::uint32_t;
using ControlValues = std::map<ControlId, float>;

} // namespace ampleform
