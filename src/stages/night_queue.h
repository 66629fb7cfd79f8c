// The night's decisions, queued by the level report hook on a game thread
// and applied by the tick: many producers, one consumer, 16 entries. A full
// queue loses the newest entry, never an older one.
#pragma once

#include "stages/night_rules.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace ampleform {

class NightQueue {
  public:
    static constexpr std::uint32_t kCapacity = 16;

    // From the hook: false when the queue is full.
    bool push(const NightEntry& entry);
    // From the tick: the oldest waiting entry, false when none is waiting.
    bool pop(NightEntry& entry);

  private:
    struct Slot {
        // entry number + 1 once the entry is whole.
        std::atomic<std::uint32_t> filled{0};
        NightEntry entry;
    };

    std::array<Slot, kCapacity> slots_{};
    std::atomic<std::uint32_t> produced_{0};
    std::atomic<std::uint32_t> consumed_{0};
};

// The process's queue between the level report hook and the record watcher.
NightQueue& night_queue();

} // namespace ampleform
