/*
 * Numbers the slider table's controls and fills the buffer that lookups are answered from. A
 * Writer covers one publishing: its constructor marks the spare buffer as being written, add and
 * follow fill it, and its destructor stores the counts and swaps it in. Nothing added is in force
 * before the Writer is destroyed, and the spare is picked without locking, so only one Writer may
 * exist at a time.
 */
#include "peds/body_table.h"

#include <bit>

namespace ampleform {

SliderControls::SliderControls() {
    std::uint8_t index = 0;
    for (const SliderRow& row : slider_rows()) {
        const bool muscle = row.kind == SliderKind::muscle;
        for (const ControlId id : {row.first, row.second}) {
            if (id == 0 || find(id))
                continue;
            std::size_t slot = first_slot(id);
            // Wraps from slot 255 to 0, and ends because the table has more slots than controls.
            while (slots_[slot].id != 0)
                slot = (slot + 1) % kSlots;
            slots_[slot] = {id, index++, muscle};
        }
    }
}

BodyTable::Writer::Writer(BodyTable& table)
    : table_(table),
      buffer_(table.in_force_.load(std::memory_order_relaxed) == &table.buffers_[0] ? 1 : 0) {
    Buffer& buffer = table_.buffers_[buffer_];
    buffer.sequence.fetch_add(1, std::memory_order_relaxed); // odd: being written
    // Keeps the stores that follow from becoming visible ahead of the odd sequence number.
    std::atomic_thread_fence(std::memory_order_release);
}

BodyTable::Writer::~Writer() {
    Buffer& buffer = table_.buffers_[buffer_];
    buffer.used.store(static_cast<std::uint32_t>(used_), std::memory_order_relaxed);
    buffer.followed_count.store(followed_, std::memory_order_relaxed);
    buffer.followed_all.store(followed_all_, std::memory_order_relaxed);
    buffer.sequence.fetch_add(1, std::memory_order_release); // even: whole again
    table_.in_force_.exchange(&buffer, std::memory_order_acq_rel);
}

void BodyTable::Writer::add(const PedRecord& record) {
    if (full() || record.block == 0 || record.written.empty())
        return;
    Buffer& buffer = table_.buffers_[buffer_];
    Entry& entry = buffer.entries[used_];
    for (std::atomic<std::uint64_t>& held : entry.values)
        held.store(0, std::memory_order_relaxed);
    int pairs = 0;
    for (const auto& [id, value] : record.written) {
        if (pairs == kBodyTablePairs)
            break;
        if (record.left_to_game.contains(id))
            continue;
        ++pairs;
        // Another id takes a pair but is never looked up: the hook lets
        // controls no slider drives through.
        if (const SliderControl* control = slider_control(id)) {
            // kHeld tells a held 0.0 from no value: 0.0 is stored as 0x100000000, an absent value
            // as 0.
            entry.values[control->index].store(kHeld | std::bit_cast<std::uint32_t>(value),
                                               std::memory_order_relaxed);
        }
    }
    buffer.blocks[used_].store(record.block, std::memory_order_relaxed);
    ++used_;
}

void BodyTable::Writer::follow(std::uintptr_t block) {
    if (block == 0)
        return;
    // A 33rd block isn't listed, and follows then answers unknown instead of no for blocks it
    // can't find.
    if (followed_ == kFollowedBlocks) {
        followed_all_ = false;
        return;
    }
    table_.buffers_[buffer_].followed[followed_++].store(block, std::memory_order_relaxed);
}

} // namespace ampleform
