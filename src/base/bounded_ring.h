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

// Where a producer may be held between its reads of the two numbers: nowhere,
// but in a test that shows what a producer delayed there sees.
struct NoProducerPause {
    static void between_reads() {}
};

template <typename Entry, std::uint32_t Capacity, typename ProducerPause = NoProducerPause>
class BoundedRing {
    // The entry numbers wrap at 2^32, and the slots must follow them across.
    static_assert(Capacity > 0 && (Capacity & (Capacity - 1)) == 0);

  public:
    static constexpr std::uint32_t kCapacity = Capacity;

    // Constant-initialised, so a ring in a hook's state is whole before any code runs.
    BoundedRing() = default;

    // Entry numbers from first_number on, for a test to cross the end of their
    // 32-bit range; each slot is marked as holding the entry a lap before.
    explicit BoundedRing(std::uint32_t first_number)
        : produced_(first_number), consumed_(first_number) {
        for (std::uint32_t number = first_number; number != first_number + Capacity; ++number)
            slots_[number % Capacity].filled.store(number + 1 - Capacity,
                                                   std::memory_order_relaxed);
    }

    // From any thread: false when the ring is full.
    bool push(const Entry& entry) {
        std::uint32_t number = produced_.load(std::memory_order_relaxed);
        for (;;) {
            ProducerPause::between_reads();
            const std::uint32_t consumed = consumed_.load(std::memory_order_acquire);
            // A number read before the consumer went past it is stale, not a
            // full ring: the entries waiting are never fewer than none.
            if (static_cast<std::int32_t>(number - consumed) < 0) {
                number = produced_.load(std::memory_order_relaxed);
                continue;
            }
            if (number - consumed >= Capacity)
                return false;
            if (produced_.compare_exchange_weak(number, number + 1, std::memory_order_acq_rel,
                                                std::memory_order_relaxed))
                break;
        }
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
