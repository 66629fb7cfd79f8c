// A fixed ring between hook bodies on game threads and the tick: many
// producers, one consumer, no lock. A producer takes a slot only while there
// is room and marks it whole once filled, so a full ring loses the newest
// entry, never an older one, and the consumer never takes an entry still
// being written.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace ampleform {

template <typename Entry, std::uint32_t Capacity>
class BoundedRing {
  public:
    static constexpr std::uint32_t kCapacity = Capacity;

    // From any thread: false when the ring is full.
    bool push(const Entry& entry) {
        std::uint32_t number = produced_.load(std::memory_order_relaxed);
        do {
            if (number - consumed_.load(std::memory_order_acquire) >= Capacity)
                return false;
        } while (!produced_.compare_exchange_weak(number, number + 1, std::memory_order_acq_rel,
                                                  std::memory_order_relaxed));
        Slot& slot = slots_[number % Capacity];
        slot.entry = entry;
        slot.filled.store(number + 1, std::memory_order_release);
        return true;
    }

    // From the one consumer: the oldest waiting entry; false when none is
    // waiting or the oldest is still being written (it is taken next time).
    bool pop(Entry& entry) {
        const std::uint32_t number = consumed_.load(std::memory_order_relaxed);
        if (number == produced_.load(std::memory_order_acquire))
            return false;
        const Slot& slot = slots_[number % Capacity];
        if (slot.filled.load(std::memory_order_acquire) != number + 1)
            return false;
        entry = slot.entry;
        consumed_.store(number + 1, std::memory_order_release);
        return true;
    }

  private:
    struct Slot {
        // entry number + 1 once the entry is whole.
        std::atomic<std::uint32_t> filled{0};
        Entry entry{};
    };

    std::array<Slot, Capacity> slots_{};
    std::atomic<std::uint32_t> produced_{0};
    std::atomic<std::uint32_t> consumed_{0};
};

} // namespace ampleform
