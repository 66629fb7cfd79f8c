// The plug-in's bookkeeping for one ped it shapes: what the game itself gave
// the body, what the plug-in wrote, and which controls the game insists on.
#pragma once

#include "base/control_values.h"

#include <cstdint>
#include <map>
#include <set>

namespace ampleform {

struct Strike {
    int count = 0;
    double window_start = 0;
};

struct PedRecord {
    std::uintptr_t ped = 0;
    std::uintptr_t model = 0;
    std::uintptr_t block = 0;
    ControlValues own;
    ControlValues written;
    // The value a written control held before a write since the last look
    // at the body: until the table with the new value is published, the
    // setter hook may still put it in, which is not the game's doing.
    ControlValues written_before;
    std::set<ControlId> left_to_game;
    std::map<ControlId, Strike> strikes;
};

} // namespace ampleform
