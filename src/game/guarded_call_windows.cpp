/*
 * Packs a routine, its arguments and its result into one struct on the caller's stack, so that a
 * body taking a single pointer can make the call under the guard. call_guarded builds on
 * try_call_guarded, which builds on run_guarded.
 */
#include "game/guarded_call.h"

#include "game/binding.h"
#include "game/fault_guard.h"

namespace ampleform {
namespace {

struct FourArgumentCall {
    std::uintptr_t routine;
    std::uint64_t arguments[4];
    std::uint64_t result;
};

// The result is stored only once the routine has returned, so after a fault the field still holds
// its initial 0.
void call_four_arguments(void* data) {
    auto* call = static_cast<FourArgumentCall*>(data);
    const auto* a = call->arguments;
    call->result =
        reinterpret_cast<std::uint64_t (*)(std::uint64_t, std::uint64_t, std::uint64_t,
                                           std::uint64_t)>(call->routine)(a[0], a[1], a[2], a[3]);
}

} // namespace

bool run_guarded(void (*body)(void* data), void* data, bool sets_fault_flag) {
    if (guarded_invoke(body, data))
        return true;
    if (sets_fault_flag)
        set_fault_flag();
    return false;
}

// The arguments a routine doesn't take are only registers it ignores.
std::uint64_t call_guarded(std::uintptr_t routine, std::uintptr_t argument) {
    // A routine that returns 0 looks the same here as one that faulted; only try_call_guarded
    // tells them apart.
    return try_call_guarded(routine, argument).value_or(0);
}

std::optional<std::uint64_t> try_call_guarded(std::uintptr_t routine, std::uint64_t first,
                                              std::uint64_t second, std::uint64_t third,
                                              std::uint64_t fourth) {
    FourArgumentCall call{routine, {first, second, third, fourth}, 0};
    if (!run_guarded(call_four_arguments, &call, false))
        return std::nullopt;
    return call.result;
}

} // namespace ampleform
