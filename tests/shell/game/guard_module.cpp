// A module with a fault guard of its own, loaded and unloaded by the tests to
// show that the guard goes with the module that holds it.
#include "game/guarded_memory.h"

extern "C" __declspec(dllexport) int guard_module_read(std::uintptr_t address) {
    std::uint64_t value = 0;
    return ampleform::safe_read(address, &value, sizeof value) ? 1 : 0;
}
