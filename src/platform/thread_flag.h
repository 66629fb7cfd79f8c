// A per-thread flag in a system TLS slot: reading it never allocates and
// leaves the thread's last error alone, so hook bodies on game threads may
// test it (a compiler thread_local may allocate on a thread's first use).
#pragma once

#include <cstdint>

namespace ampleform::platform {

class ThreadFlag {
  public:
    ThreadFlag();
    ~ThreadFlag();
    ThreadFlag(const ThreadFlag&) = delete;
    ThreadFlag& operator=(const ThreadFlag&) = delete;

    // Read from the thread's own block as TlsGetValue reads a slot, without
    // its clearing of the last error, and inline: a hook body asks on every
    // call it changes.
    bool is_set() const {
        if (slot_ >= kSlotsInThreadBlock)
            return expansion_slot_set();
        const void* value = nullptr;
        asm("movq %%gs:%c1(,%2,8), %0" : "=r"(value) : "i"(kSlotsOffset), "r"(slot_));
        return value != nullptr;
    }
    void set(bool on);

  private:
    // The thread block's first 64 slots (gs:[0x1480] on x64).
    static constexpr std::uint64_t kSlotsInThreadBlock = 64;
    static constexpr std::uint64_t kSlotsOffset = 0x1480;

    bool expansion_slot_set() const;

    std::uint64_t slot_;
};

} // namespace ampleform::platform
