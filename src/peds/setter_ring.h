// Reports of the game's setter calls, written by the setter hook on any game
// thread and read by the tick: many writers, one reader, fixed size, no lock.
// A slot is taken atomically while there is room and marked whole once filled,
// so the reader never takes a report that a writer is still filling.
#pragma once

#include "shapes/control_values.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace ampleform {

struct SetterReport {
    std::uintptr_t block = 0;
    std::uintptr_t caller = 0; // return address of the game's call
    ControlId id = 0;
    float value = 0;       // the value the game meant to set
    bool replaced = false; // the plug-in's value went in instead
};

class SetterRing {
  public:
    static constexpr std::uint32_t kCapacity = 8192;

    // From the hook: false when the ring is full (the report is counted as lost).
    bool put(const SetterReport& report);

    // From the tick: calls take(report) for every whole report since the last
    // drain, oldest first, and resets the overflow count.
    template <typename Take>
    void drain(Take&& take);

    std::uint32_t overflow() const { return overflow_.load(std::memory_order_relaxed); }

  private:
    struct Slot {
        // slot number + 1 once the report is whole; 0 never matches a slot.
        std::atomic<std::uint32_t> filled{0};
        SetterReport report;
    };

    std::array<Slot, kCapacity> slots_{};
    std::atomic<std::uint32_t> write_{0};
    std::atomic<std::uint32_t> read_{0};
    std::atomic<std::uint32_t> overflow_{0};
};

template <typename Take>
void SetterRing::drain(Take&& take) {
    const std::uint32_t written = write_.load(std::memory_order_acquire);
    std::uint32_t read = read_.load(std::memory_order_relaxed);
    for (; read != written; ++read) {
        const Slot& slot = slots_[read % kCapacity];
        // A slot still being filled ends this drain; it is taken next time.
        if (slot.filled.load(std::memory_order_acquire) != read + 1)
            break;
        take(slot.report);
    }
    read_.store(read, std::memory_order_release);
    overflow_.store(0, std::memory_order_relaxed);
}

} // namespace ampleform
