// The five main switches of the main page, all on at start, and the change
// counter that tells cached fit and face results to be worked out again.
#pragma once

#include "base/shared_value.h"

#include <atomic>

namespace ampleform {

struct Switches {
    Shared<bool> enabled{true};
    Shared<bool> stage_names{true};
    Shared<bool> clothes_fit{true};
    Shared<bool> belly_physics{true};
    Shared<bool> arms_avoid_hips{true};
    // Raised by every change of a setting the fit, faces or Clothes page derive from.
    std::atomic<int> change_counter{0};

    void note_change() { change_counter.fetch_add(1, std::memory_order_relaxed); }
};

} // namespace ampleform
