/*
 * Takes whole pages straight from VirtualAlloc, apart from any heap.
 */
#include "platform/kept_memory.h"

#include <windows.h>

namespace ampleform::platform {

void* make_kept_memory(std::size_t size) {
    return VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

} // namespace ampleform::platform
