// The instructions a call runs inside one stretch of code, found by stepping
// the processor one instruction at a time (the trap flag) on a thread of its
// own. Calls that leave the stretch run at full speed: a breakpoint where
// they come back takes the stepping up again. For tests that must stop a
// thread on exactly the first or the last instruction some code has.
#pragma once

#include <cstdint>
#include <functional>

namespace ampleform::testing {

struct TracedInstructions {
    std::uintptr_t first = 0; // 0 when the call never ran an instruction inside
    std::uintptr_t last = 0;  // the one it left the stretch from for good
};

// Runs call once, stepping it while it is inside [begin, end).
TracedInstructions trace_instructions(std::uintptr_t begin, std::uintptr_t end,
                                      const std::function<void()>& call);

} // namespace ampleform::testing
