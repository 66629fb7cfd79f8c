// Reports of the game's setter calls, written by the setter hook on any game
// thread and read by the tick, with a count of those lost to a full ring.
#pragma once

#include "base/bounded_ring.h"
#include "base/control_values.h"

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
    bool put(const SetterReport& report) {
        if (ring_.push(report))
            return true;
        overflow_.fetch_add(1, std::memory_order_relaxed);
        return false;
    }

    // From the tick: calls take(report) for the reports waiting, oldest first,
    // at most a ring's worth so that busy game threads cannot hold the tick,
    // and resets the overflow count.
    template <typename Take>
    void drain(Take&& take) {
        SetterReport report;
        for (std::uint32_t taken = 0; taken < kCapacity && ring_.pop(report); ++taken)
            take(report);
        overflow_.store(0, std::memory_order_relaxed);
    }

    std::uint32_t overflow() const { return overflow_.load(std::memory_order_relaxed); }

  private:
    BoundedRing<SetterReport, kCapacity> ring_;
    std::atomic<std::uint32_t> overflow_{0};
};

} // namespace ampleform
