// The process's fault guard: one vectored exception handler that turns a
// hardware fault inside a guarded copy, or inside a guarded call on the thread
// that made it, into a failure result. It is installed on first use and must
// be removed before the code holding it is unmapped; it removes itself when
// this module's static objects are destroyed (at unload) and is installed again
// on the next use.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ampleform {

// Copies length bytes; false when the copy faulted.
bool guarded_copy(void* destination, std::uintptr_t source, std::size_t length);

// Calls body(data); false when a fault inside it was recovered. The frames
// between were abandoned without unwinding: body must own nothing.
bool guarded_invoke(void (*body)(void* data), void* data);

// Takes the handler out of the process. A later guarded copy or call installs
// it again.
void remove_fault_guard();

} // namespace ampleform
