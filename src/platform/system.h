// The few system services the core needs: time, thread identity, sleeping.
#pragma once

#include <cstdint>

namespace ampleform::platform {

// The system's 64-bit millisecond tick count.
std::uint64_t tick_count_ms();
std::uint32_t current_thread_id();
void sleep_ms(unsigned milliseconds);

} // namespace ampleform::platform
