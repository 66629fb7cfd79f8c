#include "peds/body_table.h"

#include <algorithm>

namespace ampleform {

BodyTable::Writer::Writer(BodyTable& table)
    : table_(table),
      buffer_(static_cast<int>(table.index_.load(std::memory_order_relaxed) & 1) ^ 1) {
    Buffer& buffer = table_.buffers_[buffer_];
    buffer.sequence.fetch_add(1, std::memory_order_relaxed); // odd: being written
    std::atomic_thread_fence(std::memory_order_release);
}

BodyTable::Writer::~Writer() {
    Buffer& buffer = table_.buffers_[buffer_];
    for (int i = used_; i < kBodyTableEntries; ++i) {
        buffer.entries[i].block.store(0, std::memory_order_relaxed);
        buffer.entries[i].count.store(0, std::memory_order_relaxed);
    }
    buffer.sequence.fetch_add(1, std::memory_order_release); // even: whole again
    table_.index_.exchange(static_cast<std::uint32_t>(buffer_), std::memory_order_acq_rel);
}

void BodyTable::Writer::add(const PedRecord& record) {
    if (full() || record.block == 0 || record.written.empty())
        return;
    Entry& entry = table_.buffers_[buffer_].entries[used_++];
    std::uint32_t count = 0;
    for (const auto& [id, value] : record.written) {
        if (count == kBodyTablePairs)
            break;
        if (record.left_to_game.contains(id))
            continue;
        entry.ids[count].store(id, std::memory_order_relaxed);
        entry.values[count].store(value, std::memory_order_relaxed);
        ++count;
    }
    entry.count.store(count, std::memory_order_relaxed);
    entry.block.store(record.block, std::memory_order_relaxed);
}

std::optional<float> BodyTable::find(std::uintptr_t block, ControlId id) const {
    // A buffer the tick began to refill after this thread picked it reads as
    // changed: then the buffer in force now is read, which the tick leaves alone.
    for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
        const Buffer& buffer = buffers_[index_.load(std::memory_order_acquire) & 1];
        const std::uint32_t sequence = buffer.sequence.load(std::memory_order_acquire);
        if (sequence & 1)
            continue;
        const std::optional<float> found = find_in(buffer, block, id);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (buffer.sequence.load(std::memory_order_relaxed) == sequence)
            return found;
    }
    return std::nullopt;
}

std::optional<float> BodyTable::find_in(const Buffer& buffer, std::uintptr_t block, ControlId id) {
    for (const Entry& entry : buffer.entries) {
        const std::uintptr_t entry_block = entry.block.load(std::memory_order_relaxed);
        if (entry_block == 0)
            return std::nullopt;
        if (entry_block != block)
            continue;
        // The first entry of the block decides.
        const std::uint32_t count =
            std::min<std::uint32_t>(entry.count.load(std::memory_order_relaxed), kBodyTablePairs);
        for (std::uint32_t i = 0; i < count; ++i)
            if (entry.ids[i].load(std::memory_order_relaxed) == id)
                return entry.values[i].load(std::memory_order_relaxed);
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace ampleform
