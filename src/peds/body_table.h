// The values the plug-in holds per body control block, published by the tick
// for the setter hook on the game's threads. Two buffers: the tick fills the
// one not in force and flips the index. Each buffer carries a sequence number
// (odd while the tick writes it), so a hook that still reads a buffer the tick
// has begun to refill sees that and reads again from the one in force.
#pragma once

#include "peds/ped_record.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>

namespace ampleform {

inline constexpr int kBodyTableEntries = 16;
inline constexpr int kBodyTablePairs = 64;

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

    // The value held for the control on the block, from the buffer in force.
    // Lock-free; safe on any thread while the tick publishes.
    std::optional<float> find(std::uintptr_t block, ControlId id) const;

  private:
    struct Entry {
        std::atomic<std::uintptr_t> block{0};
        std::atomic<std::uint32_t> count{0};
        std::array<std::atomic<std::uint32_t>, kBodyTablePairs> ids{};
        std::array<std::atomic<float>, kBodyTablePairs> values{};
    };
    struct Buffer {
        std::atomic<std::uint32_t> sequence{0};
        std::array<Entry, kBodyTableEntries> entries;
    };

    // Enough for a reader overtaken by the tick's publishing a few times over.
    static constexpr int kReadAttempts = 8;

    static std::optional<float> find_in(const Buffer& buffer, std::uintptr_t block, ControlId id);

    std::array<Buffer, 2> buffers_;
    std::atomic<std::uint32_t> index_{0};
};

} // namespace ampleform
