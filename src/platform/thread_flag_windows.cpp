#include "platform/thread_flag.h"

#include <windows.h>
#include <winternl.h>

namespace ampleform::platform {
namespace {

constexpr unsigned long kSlotsInThreadBlock = 64;

// The thread's own block, as NtCurrentTeb reads it (gs:[0x30]); written out
// because the compiler takes the intrinsic's read of a small address for an
// out-of-bounds one.
const TEB* thread_block() {
    const TEB* block = nullptr;
    asm("movq %%gs:0x30, %0" : "=r"(block));
    return block;
}

} // namespace

ThreadFlag::ThreadFlag() : slot_(TlsAlloc()) {}

ThreadFlag::~ThreadFlag() {
    if (slot_ != TLS_OUT_OF_INDEXES)
        TlsFree(slot_);
}

// Read from the thread's own block as TlsGetValue would, without the
// TlsGetValue's clearing of the last error: a hook body on a game thread must
// leave the game's.
bool ThreadFlag::is_set() const {
    if (slot_ == TLS_OUT_OF_INDEXES)
        return false;
    const TEB* thread = thread_block();
    if (slot_ < kSlotsInThreadBlock)
        return thread->TlsSlots[slot_] != nullptr;
    const auto* more = static_cast<void* const*>(thread->TlsExpansionSlots);
    return more != nullptr && more[slot_ - kSlotsInThreadBlock] != nullptr;
}

void ThreadFlag::set(bool on) {
    if (slot_ != TLS_OUT_OF_INDEXES)
        TlsSetValue(slot_, on ? reinterpret_cast<void*>(1) : nullptr);
}

} // namespace ampleform::platform
