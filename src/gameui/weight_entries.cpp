/*
 * Hands out a fixed set of entries to several threads without a lock, each entry once. After take
 * the caller fills the record and calls filled, whose release store pairs with the acquire load in
 * filled_entry, so a reader sees the whole entry.
 */
#include "gameui/weight_entries.h"

#include "base/host.h"

#include <cstring>

namespace ampleform {

std::uint64_t WeightEntries::pair(std::int32_t shown, std::int32_t new_weight) {
    // Going through 32 unsigned bits keeps a negative number's sign out of the other half: (-1, 2)
    // gives 0xFFFFFFFF00000002.
    return std::uint64_t{static_cast<std::uint32_t>(shown)} << 32 |
           static_cast<std::uint32_t>(new_weight);
}

WeightEntry* WeightEntries::take(std::int32_t shown, std::int32_t new_weight) {
    const std::uint64_t now = pair(shown, new_weight);
    const std::uint64_t before = last_pair_.exchange(now, std::memory_order_relaxed);
    // Before the first entry there was no previous call.
    if (now == before && taken_.load(std::memory_order_relaxed) > 0)
        return nullptr;
    // Stops the counter from growing with every later call. Threads that pass here together can
    // still draw an index of 8 or more, so the index is checked again.
    if (taken_.load(std::memory_order_relaxed) >= kCapacity)
        return nullptr;
    const std::size_t index = taken_.fetch_add(1, std::memory_order_relaxed);
    if (index >= kCapacity)
        return nullptr;
    WeightEntry& entry = entries_[index];
    entry.shown = shown;
    entry.new_weight = new_weight;
    return &entry;
}

void WeightEntries::filled(const WeightEntry* entry) {
    filled_[static_cast<std::size_t>(entry - entries_.data())].store(true,
                                                                     std::memory_order_release);
}

const WeightEntry* WeightEntries::filled_entry(std::size_t index) const {
    if (index >= kCapacity || !filled_[index].load(std::memory_order_acquire))
        return nullptr;
    return &entries_[index];
}

void log_weight_entry(const WeightEntry& entry) {
    // Twelve words are the first 48 of the record's 64 bytes.
    std::uint32_t words[12];
    std::memcpy(words, entry.record.data(), sizeof words);
    log_message("the page's weight: %d lb shown as %d (values %X %X %X %X | %X %X %X %X | %X %X %X "
                "%X)",
                entry.shown, entry.new_weight, words[0], words[1], words[2], words[3], words[4],
                words[5], words[6], words[7], words[8], words[9], words[10], words[11]);
}

} // namespace ampleform
