// The values the plug-in holds per body control block, published by the tick
// for the setter hook on the game's threads. Two buffers: the tick fills the
// one not in force and flips the index. Each buffer carries a sequence number
// (odd while the tick writes it), so a hook that still reads a buffer the tick
// has begun to refill sees that and reads again from the one in force.
//
// The hook runs for every control the game sets, on every thread, so a
// lookup is a hash probe for the control's number among the slider table's
// controls, a look along the few blocks published, and the value at that
// number.
#pragma once

#include "peds/ped_record.h"
#include "shapes/slider_catalogue.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>

namespace ampleform {

inline constexpr int kBodyTableEntries = 16;
inline constexpr int kBodyTablePairs = 64;

// A first or second control of the slider table, numbered by its place.
struct SliderControl {
    std::uint8_t index;
    bool muscle; // of a muscle slider
};

// The slider control with this id; none for any other id (0 included).
std::optional<SliderControl> slider_control(ControlId id);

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

      private:
        BodyTable& table_;
        int buffer_;
        int used_ = 0;
    };

    // The value held for the control on the block, from the buffer in force:
    // the block's first entry decides. Lock-free; safe on any thread while
    // the tick publishes.
    std::optional<float> find(std::uintptr_t block, SliderControl control) const;
    std::optional<float> find(std::uintptr_t block, ControlId id) const;

  private:
    // A first and a second control per slider at most.
    static constexpr int kSliderControls = 2 * kSliderCount;

    struct Entry {
        // Whether the entry holds a value for the slider control of that number.
        std::array<std::atomic<bool>, kSliderControls> held{};
        std::array<std::atomic<float>, kSliderControls> values{};
    };
    struct Buffer {
        std::atomic<std::uint32_t> sequence{0};
        std::atomic<std::uint32_t> used{0};
        // Apart from the entries, so that the look along them reads one line.
        std::array<std::atomic<std::uintptr_t>, kBodyTableEntries> blocks{};
        std::array<Entry, kBodyTableEntries> entries;
    };

    // Enough for a reader overtaken by the tick's publishing a few times over.
    static constexpr int kReadAttempts = 8;

    static std::optional<float> find_in(const Buffer& buffer, std::uintptr_t block,
                                        SliderControl control);

    std::array<Buffer, 2> buffers_;
    std::atomic<std::uint32_t> index_{0};
};

} // namespace ampleform
