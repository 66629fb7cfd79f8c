// Calls into game code under the fault guard. A routine that faults returns
// as failed instead of taking the process down; the frames it left behind run
// no destructors, so a guarded body does nothing but the call itself.
#pragma once

#include <cstdint>
#include <optional>

namespace ampleform {

// Runs body(data), a small function of ours whose only work is a call into
// game code. After a fault: resumes behind the call with the caller's
// registers, returns false, and with sets_fault_flag raises the process's
// fault flag.
bool run_guarded(void (*body)(void* data), void* data, bool sets_fault_flag);

// Calls routine(argument) and returns its 64-bit result; 0 when it faulted.
// Leaves the fault flag alone.
std::uint64_t call_guarded(std::uintptr_t routine, std::uintptr_t argument);

// Calls routine with four integer arguments; none when it faulted. Leaves
// the fault flag alone.
std::optional<std::uint64_t> try_call_guarded(std::uintptr_t routine, std::uint64_t first,
                                              std::uint64_t second = 0, std::uint64_t third = 0,
                                              std::uint64_t fourth = 0);

} // namespace ampleform
