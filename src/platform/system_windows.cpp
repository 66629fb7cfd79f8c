/*
 * Passes each service straight to Win32; the tick count typically advances in steps of 10 to 16
 * ms.
 */
#include "platform/system.h"

#include <windows.h>

namespace ampleform::platform {

std::uint64_t tick_count_ms() {
    return GetTickCount64();
}

std::uint32_t current_thread_id() {
    return GetCurrentThreadId();
}

void sleep_ms(unsigned milliseconds) {
    Sleep(milliseconds);
}

} // namespace ampleform::platform
