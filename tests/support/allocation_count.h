// The allocations made on this thread so far, counted by the test program's
// own global operator new (unit/allocation_count.cpp): a test tells by it
// that code the game's threads run allocates nothing.
#pragma once

namespace ampleform::testing {

long allocations_on_this_thread();

} // namespace ampleform::testing
