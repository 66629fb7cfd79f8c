#include "platform/thread_flag.h"

#include <windows.h>
#include <winternl.h>

namespace ampleform::platform {

ThreadFlag::ThreadFlag() : slot_(TlsAlloc()) {}

ThreadFlag::~ThreadFlag() {
    if (slot_ != TLS_OUT_OF_INDEXES)
        TlsFree(static_cast<DWORD>(slot_));
}

// A slot past the first 64 (or none at all) is in the expansion block, which
// a thread has only once a value was set there.
bool ThreadFlag::expansion_slot_set() const {
    if (slot_ == TLS_OUT_OF_INDEXES)
        return false;
    const TEB* thread = nullptr;
    asm("movq %%gs:0x30, %0" : "=r"(thread)); // the block itself, as NtCurrentTeb reads it
    const auto* more = static_cast<void* const*>(thread->TlsExpansionSlots);
    return more != nullptr && more[slot_ - kSlotsInThreadBlock] != nullptr;
}

void ThreadFlag::set(bool on) {
    if (slot_ != TLS_OUT_OF_INDEXES)
        TlsSetValue(static_cast<DWORD>(slot_), on ? reinterpret_cast<void*>(1) : nullptr);
}

} // namespace ampleform::platform
