// A fixed ring between hook bodies on game threads and the tick: many
// producers, one consumer, no lock. A producer takes a slot only while there
// is room and marks it whole once filled, so a full ring loses the newest
// entry, never an older one, and the consumer never takes an entry still
// being written. A producer that must know there is room before it acts
// takes its slot first and then fills it or gives it up; the consumer passes
// over a slot given up.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>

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
        const std::optional<std::uint32_t> number = take_slot();
        if (number)
            fill(*number, entry);
        return number.has_value();
    }

    // From any thread: the number of a slot taken while there is room, none
    // when the ring is full. The consumer waits at it until it is filled or
    // given up, which its producer does next.
    std::optional<std::uint32_t> take_slot() {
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
                return std::nullopt;
            if (produced_.compare_exchange_weak(number, number + 1, std::memory_order_acq_rel,
                                                std::memory_order_relaxed))
                return number;
        }
    }
    void fill(std::uint32_t number, const Entry& entry) { mark(number, &entry); }
    void give_up(std::uint32_t number) { mark(number, nullptr); }

    // From the one consumer: the oldest waiting entry; false when none is
    // waiting or the oldest is still being written (it is taken next time).
    bool pop(Entry& entry) {
        for (std::uint32_t number = consumed_.load(std::memory_order_relaxed);; ++number) {
            if (number == produced_.load(std::memory_order_acquire))
                return false;
            const Slot& slot = slots_[number % Capacity];
            if (slot.filled.load(std::memory_order_acquire) != number + 1)
                return false;
            const bool given_up = slot.given_up;
            if (!given_up)
                entry = slot.entry;
            consumed_.store(number + 1, std::memory_order_release);
            if (!given_up)
                return true;
        }
    }

  private:
    struct Slot {
        // entry number + 1 once the entry is whole or given up.
        std::atomic<std::uint32_t> filled{0};
        bool given_up = false;
        Entry entry{};
    };

    void mark(std::uint32_t number, const Entry* entry) {
        Slot& slot = slots_[number % Capacity];
        slot.given_up = entry == nullptr;
        if (entry != nullptr)
            slot.entry = *entry;
        slot.filled.store(number + 1, std::memory_order_release);
    }

    std::array<Slot, Capacity> slots_{};
    std::atomic<std::uint32_t> produced_{0};
    std::atomic<std::uint32_t> consumed_{0};
};

} // namespace ampleform
