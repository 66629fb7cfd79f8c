// The values the plug-in holds per body control block, published by the tick
// for the setter hook on the game's threads. Two buffers: the tick fills the
// one not in force, then names it as the one in force. Each buffer carries a
// sequence number (odd while the tick writes it), so a hook that still reads
// a buffer the tick has begun to refill sees that and reads again from the
// one in force.
//
// The hook runs for every control the game sets, on every thread, so a
// lookup is a hash probe for the control's number among the slider table's
// controls, a look along the few blocks published, and the value at that
// number.
#pragma once

#include "peds/ped_record.h"
#include "shapes/slider_catalogue.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace ampleform {

inline constexpr int kBodyTableEntries = 16;
inline constexpr int kBodyTablePairs = 64;

// A first or second control of the slider table, numbered by its place.
struct SliderControl {
    ControlId id = 0;
    std::uint8_t index = 0;
    bool muscle = false; // of a muscle slider
};

// The slider table's controls by id, open-addressed: a slot is found from the
// id's top bits after a multiplication, then the next slot while taken by
// another id. An id of 0 marks a free slot (no control has it).
class SliderControls {
  public:
    // From the slider table; the first row with a control numbers it.
    SliderControls();

    // Null for an id no slider drives.
    const SliderControl* find(ControlId id) const {
        if (id == 0)
            return nullptr;
        for (std::size_t slot = first_slot(id);; slot = (slot + 1) % kSlots) {
            const SliderControl& at = slots_[slot];
            if (at.id == id)
                return &at;
            if (at.id == 0)
                return nullptr;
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

    std::array<SliderControl, kSlots> slots_{};
};

// Made as the library loads, so that no game thread ever waits for it.
// Defined here, so that the setter hook reaches it directly rather than
// through the address of an outside variable.
inline const SliderControls g_slider_controls;

// The slider control with this id; null for any other id (0 included).
inline const SliderControl* slider_control(ControlId id) {
    return g_slider_controls.find(id);
}

class BodyTable {
  public:
    // Filling the buffer not in force, then publishing it.
    class Writer {
      public:
        explicit Writer(BodyTable& table);
        ~Writer();
        Writer(const Writer&) = delete;
        Writer& operator=(const Writer&) = delete;
        // False once all entries are used.
        bool full() const { return used_ >= kBodyTableEntries; }
        // The record's block with its written values in ascending id order,
        // leaving out controls left to the game; at most 64 pairs.
        void add(const PedRecord& record);
        // A block a record has, whether or not it gets an entry.
        void follow(std::uintptr_t block);

      private:
        BodyTable& table_;
        int buffer_;
        int used_ = 0;
        std::uint32_t followed_ = 0;
        bool followed_all_ = true;
    };

    // Whether the block is one a record published has; unknown when the
    // tick published more records than the table lists.
    enum class Following { yes, no, unknown };
    Following follows(std::uintptr_t block) const {
        return read(
            [block](const Buffer& buffer) {
                const std::uint32_t listed = std::min<std::uint32_t>(
                    buffer.followed_count.load(std::memory_order_relaxed), kFollowedBlocks);
                for (std::uint32_t i = 0; i < listed; ++i)
                    if (buffer.followed[i].load(std::memory_order_relaxed) == block)
                        return Following::yes;
                return buffer.followed_all.load(std::memory_order_relaxed) ? Following::no
                                                                           : Following::unknown;
            },
            Following::unknown);
    }

    // The value held for the control on the block, from the buffer in force:
    // the block's first entry decides; false when none is held. Lock-free;
    // safe on any thread while the tick publishes.
    bool find(std::uintptr_t block, const SliderControl& control, float& value) const {
        return held_value(
            read([&](const Buffer& buffer) { return held_word(buffer, block, control.index); },
                 std::uint64_t{0}),
            value);
    }
    // The same in one attempt, for the setter hook's path, which leaves the
    // others to find when the tick overtook it: it publishes once a frame,
    // so that is rare, and the path keeps to few registers.
    enum class Held { yes, no, overtaken };
    Held find_at_once(std::uintptr_t block, const SliderControl& control, float& value) const {
        std::uint64_t held = 0;
        if (!read_once(
                [&](const Buffer& buffer) { return held_word(buffer, block, control.index); },
                held))
            return Held::overtaken;
        return held_value(held, value) ? Held::yes : Held::no;
    }
    std::optional<float> find(std::uintptr_t block, ControlId id) const {
        const SliderControl* control = slider_control(id);
        float value = 0;
        return control != nullptr && find(block, *control, value) ? std::optional(value)
                                                                  : std::nullopt;
    }

  private:
    // A first and a second control per slider at most.
    static constexpr int kSliderControls = 2 * kSliderCount;
    // More than the tick follows: the played ped, its twins, the other character's.
    static constexpr std::uint32_t kFollowedBlocks = 32;

    struct Entry {
        // Whether the entry holds a value for the slider control of that number.
        // Per slider control: 0 when the entry holds no value for it, else
        // the value's bits with kHeld above them, read in one load.
        std::array<std::atomic<std::uint64_t>, kSliderControls> values{};
    };
    static constexpr std::uint64_t kHeld = std::uint64_t{1} << 32;

    // Written by the tick, read by the game's threads: on lines of their own.
    struct alignas(64) Buffer {
        std::atomic<std::uint32_t> sequence{0};
        std::atomic<std::uint32_t> used{0};
        // Apart from the entries, so that the look along them reads one line.
        std::array<std::atomic<std::uintptr_t>, kBodyTableEntries> blocks{};
        // The blocks of every record published, values or none.
        std::atomic<std::uint32_t> followed_count{0};
        std::atomic<bool> followed_all{true};
        std::array<std::atomic<std::uintptr_t>, kFollowedBlocks> followed{};
        std::array<Entry, kBodyTableEntries> entries;
    };

    // Enough for a reader overtaken by the tick's publishing a few times over.
    static constexpr int kReadAttempts = 8;

    // What look finds in the buffer in force. A buffer the tick began to
    // refill after this thread picked it reads as changed: then the buffer
    // in force now is read, which the tick leaves alone; none when the tick
    // overtook every attempt.
    template <typename Result, typename Look>
    Result read(Look&& look, Result none) const {
        for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
            Result found = none;
            if (read_once(look, found))
                return found;
        }
        return none;
    }
    // One attempt of read; false when the tick was refilling the buffer or
    // began to.
    template <typename Result, typename Look>
    bool read_once(Look&& look, Result& found) const {
        const Buffer& buffer = *in_force_.load(std::memory_order_acquire);
        const std::uint32_t sequence = buffer.sequence.load(std::memory_order_acquire);
        if (sequence & 1)
            return false;
        found = look(buffer);
        std::atomic_thread_fence(std::memory_order_acquire);
        return buffer.sequence.load(std::memory_order_relaxed) == sequence;
    }

    // The value of a word held_word gives, when it holds one.
    static bool held_value(std::uint64_t held, float& value) {
        if ((held & kHeld) == 0)
            return false;
        value = std::bit_cast<float>(static_cast<std::uint32_t>(held));
        return true;
    }

    // The word the block's first entry holds for the control; 0 for none.
    // The tick never publishes more entries than a buffer has.
    static std::uint64_t held_word(const Buffer& buffer, std::uintptr_t block, std::uint8_t index) {
        const std::uint32_t used = buffer.used.load(std::memory_order_relaxed);
        for (std::uint32_t i = 0; i < used; ++i)
            if (buffer.blocks[i].load(std::memory_order_relaxed) == block)
                return buffer.entries[i].values[index].load(std::memory_order_relaxed);
        return 0;
    }

    std::array<Buffer, 2> buffers_;
    alignas(64) std::atomic<const Buffer*> in_force_{&buffers_[0]};
};

} // namespace ampleform
