// The unit tests' global operator new and delete: malloc and free, each new
// counted on its thread. A file of its own, so that no caller sees them
// inline.
#include "support/allocation_count.h"

#include <cstdlib>
#include <new>

namespace {

thread_local long g_allocations = 0;

} // namespace

long ampleform::testing::allocations_on_this_thread() {
    return g_allocations;
}

void* operator new(std::size_t size) {
    ++g_allocations;
    if (void* memory = std::malloc(size != 0 ? size : 1))
        return memory;
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept {
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
