// The unit tests' global operator new and delete: malloc and free, each new
// counted on its thread. A file of its own, so that no caller sees them
// inline. Every form that a replaced delete may free is replaced (the
// nothrow one is the library's temporary buffers'), so that the sanitizer
// never sees its own allocation freed by these.
#include "support/allocation_count.h"

#include <cstdlib>
#include <new>

namespace {

thread_local long g_allocations = 0;

} // namespace

long ampleform::testing::allocations_on_this_thread() {
    return g_allocations;
}

namespace {

void* counted(std::size_t size) noexcept {
    ++g_allocations;
    return std::malloc(size != 0 ? size : 1);
}

} // namespace

void* operator new(std::size_t size) {
    if (void* memory = counted(size))
        return memory;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size) {
    if (void* memory = counted(size))
        return memory;
    throw std::bad_alloc();
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return counted(size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return counted(size);
}

void operator delete(void* memory) noexcept {
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}

void operator delete(void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}

void operator delete[](void* memory) noexcept {
    std::free(memory);
}

void operator delete[](void* memory, std::size_t) noexcept {
    std::free(memory);
}

void operator delete[](void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}
