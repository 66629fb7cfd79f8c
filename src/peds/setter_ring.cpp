#include "peds/setter_ring.h"

namespace ampleform {

bool SetterRing::put(const SetterReport& report) {
    // A slot is only taken while there is room, so every taken slot is filled
    // and the reader never waits on a slot nobody will fill.
    std::uint32_t slot_number = write_.load(std::memory_order_relaxed);
    do {
        if (slot_number - read_.load(std::memory_order_acquire) >= kCapacity) {
            overflow_.fetch_add(1, std::memory_order_relaxed);
            return false;
        }
    } while (!write_.compare_exchange_weak(slot_number, slot_number + 1, std::memory_order_acq_rel,
                                           std::memory_order_relaxed));
    Slot& slot = slots_[slot_number % kCapacity];
    slot.report = report;
    slot.filled.store(slot_number + 1, std::memory_order_release);
    return true;
}

} // namespace ampleform
