#include "game/guarded_call.h"

#include "game/binding.h"
#include "game/fault_guard.h"

namespace ampleform {
namespace {

struct OneArgumentCall {
    std::uintptr_t routine;
    std::uintptr_t argument;
    std::uint64_t result;
};

void call_one_argument(void* data) {
    auto* call = static_cast<OneArgumentCall*>(data);
    call->result =
        reinterpret_cast<std::uint64_t (*)(std::uintptr_t)>(call->routine)(call->argument);
}

} // namespace

bool run_guarded(void (*body)(void* data), void* data, bool sets_fault_flag) {
    if (guarded_invoke(body, data))
        return true;
    if (sets_fault_flag)
        set_fault_flag();
    return false;
}

std::uint64_t call_guarded(std::uintptr_t routine, std::uintptr_t argument) {
    OneArgumentCall call{routine, argument, 0};
    return run_guarded(call_one_argument, &call, false) ? call.result : 0;
}

} // namespace ampleform
