#include "stages/night_queue.h"

namespace ampleform {

bool NightQueue::push(const NightEntry& entry) {
    std::uint32_t number = produced_.load(std::memory_order_relaxed);
    do {
        if (number - consumed_.load(std::memory_order_acquire) >= kCapacity)
            return false;
    } while (!produced_.compare_exchange_weak(number, number + 1, std::memory_order_acq_rel,
                                              std::memory_order_relaxed));
    Slot& slot = slots_[number % kCapacity];
    slot.entry = entry;
    slot.filled.store(number + 1, std::memory_order_release);
    return true;
}

bool NightQueue::pop(NightEntry& entry) {
    const std::uint32_t number = consumed_.load(std::memory_order_relaxed);
    if (number == produced_.load(std::memory_order_acquire))
        return false;
    const Slot& slot = slots_[number % kCapacity];
    // An entry still being stored is taken next time.
    if (slot.filled.load(std::memory_order_acquire) != number + 1)
        return false;
    entry = slot.entry;
    consumed_.store(number + 1, std::memory_order_release);
    return true;
}

NightQueue& night_queue() {
    static NightQueue queue;
    return queue;
}

} // namespace ampleform
