#include "peds/body_table.h"

#include <algorithm>

namespace ampleform {
namespace {

// The slider table's controls by id, open-addressed: a slot is found from the
// id's top bits after a multiplication, then the next slot while taken by
// another id. An id of 0 marks a free slot (no control has it).
class SliderControlSlots {
  public:
    SliderControlSlots() {
        std::uint8_t index = 0;
        for (const SliderRow& row : slider_rows()) {
            const bool muscle = row.kind == SliderKind::muscle;
            for (const ControlId id : {row.first, row.second}) {
                if (id == 0 || find(id))
                    continue;
                std::size_t slot = first_slot(id);
                while (slots_[slot].id != 0)
                    slot = (slot + 1) % kSlots;
                slots_[slot] = {id, {index++, muscle}};
            }
        }
    }

    std::optional<SliderControl> find(ControlId id) const {
        if (id == 0)
            return std::nullopt;
        for (std::size_t slot = first_slot(id);; slot = (slot + 1) % kSlots) {
            const Slot& at = slots_[slot];
            if (at.id == id)
                return at.control;
            if (at.id == 0)
                return std::nullopt;
        }
    }

  private:
    // Four times the controls the table has: most lookups take one probe.
    static constexpr std::size_t kSlots = 256;
    static constexpr int kSlotBits = 8;
    static_assert(std::size_t{1} << kSlotBits == kSlots);

    static std::size_t first_slot(ControlId id) {
        return static_cast<std::uint32_t>(id * 0x9E3779B1u) >> (32 - kSlotBits);
    }

    struct Slot {
        ControlId id = 0;
        SliderControl control{};
    };
    std::array<Slot, kSlots> slots_{};
};

// Made as the library loads, so that no game thread ever waits for it.
const SliderControlSlots g_slider_controls;

} // namespace

std::optional<SliderControl> slider_control(ControlId id) {
    return g_slider_controls.find(id);
}

BodyTable::Writer::Writer(BodyTable& table)
    : table_(table),
      buffer_(static_cast<int>(table.index_.load(std::memory_order_relaxed) & 1) ^ 1) {
    Buffer& buffer = table_.buffers_[buffer_];
    buffer.sequence.fetch_add(1, std::memory_order_relaxed); // odd: being written
    std::atomic_thread_fence(std::memory_order_release);
}

BodyTable::Writer::~Writer() {
    Buffer& buffer = table_.buffers_[buffer_];
    buffer.used.store(static_cast<std::uint32_t>(used_), std::memory_order_relaxed);
    buffer.sequence.fetch_add(1, std::memory_order_release); // even: whole again
    table_.index_.exchange(static_cast<std::uint32_t>(buffer_), std::memory_order_acq_rel);
}

void BodyTable::Writer::add(const PedRecord& record) {
    if (full() || record.block == 0 || record.written.empty())
        return;
    Buffer& buffer = table_.buffers_[buffer_];
    Entry& entry = buffer.entries[used_];
    for (std::atomic<bool>& held : entry.held)
        held.store(false, std::memory_order_relaxed);
    int pairs = 0;
    for (const auto& [id, value] : record.written) {
        if (pairs == kBodyTablePairs)
            break;
        if (record.left_to_game.contains(id))
            continue;
        ++pairs;
        // Another id takes a pair but is never looked up: the hook lets
        // controls no slider drives through.
        if (const std::optional<SliderControl> control = slider_control(id)) {
            entry.values[control->index].store(value, std::memory_order_relaxed);
            entry.held[control->index].store(true, std::memory_order_relaxed);
        }
    }
    buffer.blocks[used_].store(record.block, std::memory_order_relaxed);
    ++used_;
}

std::optional<float> BodyTable::find(std::uintptr_t block, SliderControl control) const {
    // A buffer the tick began to refill after this thread picked it reads as
    // changed: then the buffer in force now is read, which the tick leaves alone.
    for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
        const Buffer& buffer = buffers_[index_.load(std::memory_order_acquire) & 1];
        const std::uint32_t sequence = buffer.sequence.load(std::memory_order_acquire);
        if (sequence & 1)
            continue;
        const std::optional<float> found = find_in(buffer, block, control);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (buffer.sequence.load(std::memory_order_relaxed) == sequence)
            return found;
    }
    return std::nullopt;
}

std::optional<float> BodyTable::find(std::uintptr_t block, ControlId id) const {
    const std::optional<SliderControl> control = slider_control(id);
    return control ? find(block, *control) : std::nullopt;
}

std::optional<float> BodyTable::find_in(const Buffer& buffer, std::uintptr_t block,
                                        SliderControl control) {
    const std::uint32_t used =
        std::min<std::uint32_t>(buffer.used.load(std::memory_order_relaxed), kBodyTableEntries);
    for (std::uint32_t i = 0; i < used; ++i) {
        if (buffer.blocks[i].load(std::memory_order_relaxed) != block)
            continue;
        const Entry& entry = buffer.entries[i];
        if (!entry.held[control.index].load(std::memory_order_relaxed))
            return std::nullopt;
        return entry.values[control.index].load(std::memory_order_relaxed);
    }
    return std::nullopt;
}

} // namespace ampleform
