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
        const void* value = nullptr;
        if (slot_ < kSlotsInThreadBlock) {
            asm("movq %%gs:%c1(,%2,8), %0" : "=r"(value) : "i"(kSlotsOffset), "r"(slot_));
        } else if (slot_ != kNoSlot) {
            // The expansion block, which a thread has once a value was set there.
            const void* const* more = nullptr;
            asm("movq %%gs:%c1, %0" : "=r"(more) : "i"(kExpansionSlotsOffset));
            value = more != nullptr ? more[slot_ - kSlotsInThreadBlock] : nullptr;
        }
        return value != nullptr;
    }
    void set(bool on);

  private:
    // Where the x64 thread block keeps its first 64 slots and the address of
    // the rest.
    static constexpr std::uint64_t kSlotsInThreadBlock = 64;
    static constexpr std::uint64_t kSlotsOffset = 0x1480;
    static constexpr std::uint64_t kExpansionSlotsOffset = 0x1780;
    // What TlsAlloc returns when no slot is left.
    static constexpr std::uint64_t kNoSlot = 0xFFFFFFFF;

    std::uint64_t slot_;
};

} // namespace ampleform::platform
