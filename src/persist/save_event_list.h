// The save-slot activity that the file-open hook notes on the game's threads
// and the tick takes: the latest 64 events, oldest first.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace ampleform {

struct SaveEvent {
    bool read = false; // false: a write
    std::int32_t slot = 0;
    std::uint64_t time_ms = 0; // the system's 64-bit millisecond tick count
};
static_assert(sizeof(SaveEvent) == 16);

// Not locked: whoever shares it guards it. Allocates nothing.
class SaveEventList {
  public:
    static constexpr std::size_t kLimit = 64;

    struct Batch {
        std::array<SaveEvent, kLimit> events{};
        std::size_t count = 0;
        std::span<const SaveEvent> view() const { return {events.data(), count}; }
    };

    // With kLimit events waiting, the oldest is dropped to make room.
    void add(const SaveEvent& event);
    // Every waiting event, oldest first; the list is left empty.
    Batch take();

  private:
    std::array<SaveEvent, kLimit> ring_{};
    std::size_t oldest_ = 0;
    std::size_t count_ = 0;
};

} // namespace ampleform
