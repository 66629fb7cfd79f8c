/*
 * Owns one TLS slot and stores 1 or null in it for the calling thread, while the asserts tie the
 * header's fixed offsets to the system's TEB layout. Without a slot, set does nothing and the flag
 * reads as unset.
 */
#include "platform/thread_flag.h"

#include <windows.h>
#include <winternl.h>

namespace ampleform::platform {

static_assert(TLS_OUT_OF_INDEXES == 0xFFFFFFFF);
static_assert(offsetof(TEB, TlsSlots) == 0x1480);
static_assert(offsetof(TEB, TlsExpansionSlots) == 0x1780);

ThreadFlag::ThreadFlag() : slot_(TlsAlloc()) {}

ThreadFlag::~ThreadFlag() {
    if (slot_ != kNoSlot)
        TlsFree(static_cast<DWORD>(slot_));
}

void ThreadFlag::set(bool on) {
    if (slot_ != kNoSlot)
        TlsSetValue(static_cast<DWORD>(slot_), on ? reinterpret_cast<void*>(1) : nullptr);
}

} // namespace ampleform::platform
