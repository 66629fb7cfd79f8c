#include "platform/thread_flag.h"

#include <windows.h>

namespace ampleform::platform {

ThreadFlag::ThreadFlag() : slot_(TlsAlloc()) {}

ThreadFlag::~ThreadFlag() {
    if (slot_ != TLS_OUT_OF_INDEXES)
        TlsFree(slot_);
}

bool ThreadFlag::is_set() const {
    return slot_ != TLS_OUT_OF_INDEXES && TlsGetValue(slot_) != nullptr;
}

void ThreadFlag::set(bool on) {
    if (slot_ != TLS_OUT_OF_INDEXES)
        TlsSetValue(slot_, on ? reinterpret_cast<void*>(1) : nullptr);
}

} // namespace ampleform::platform
