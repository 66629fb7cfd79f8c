// The plug-in's entry points around a teardown that throws at once, as one
// that runs out of memory would: linked in place of the real teardown, so the
// entry points' own handling of the throw can be seen.
#include "core/teardown.h"

#include <new>

namespace ampleform {

std::uint32_t teardown() {
    throw std::bad_alloc();
}

} // namespace ampleform
