// The first page weights the pause menu hook saw, kept for the log: taken by
// game threads without a lock, read by the frame tick.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace ampleform {

struct WeightEntry {
    static constexpr std::size_t kRecordBytes = 64;

    // -1 for a page of another kind, whose new weight then holds what was found.
    std::int32_t shown = 0;
    std::int32_t new_weight = 0;
    // Copied from the page's data, to show what such a page holds.
    std::array<std::uint8_t, kRecordBytes> record{};
};

class WeightEntries {
  public:
    static constexpr std::size_t kCapacity = 8;

    // The entry to fill for (shown, new_weight), or null: while the previous
    // call had the same pair, and once every entry is taken. Hand it to
    // filled once its record is in.
    WeightEntry* take(std::int32_t shown, std::int32_t new_weight);
    void filled(const WeightEntry* entry);
    // Entry index once it is filled; null before.
    const WeightEntry* filled_entry(std::size_t index) const;

  private:
    static std::uint64_t pair(std::int32_t shown, std::int32_t new_weight);

    std::array<WeightEntry, kCapacity> entries_{};
    std::array<std::atomic<bool>, kCapacity> filled_{};
    std::atomic<std::size_t> taken_{0};
    std::atomic<std::uint64_t> last_pair_{0};
};

// "the page's weight: %d lb shown as %d (values %X ... )": the entry's two
// weights and the first twelve 32-bit words of its record.
void log_weight_entry(const WeightEntry& entry);

} // namespace ampleform
