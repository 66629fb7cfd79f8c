// The game's heap as the stand-in has it: one reservation out of which the
// world's objects (peds, entities, components, body control blocks) are
// handed out zeroed, and pages where broken pointers lead: one never
// committed, one committed with PAGE_GUARD, and one whose end runs into a page
// that is not committed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace standin {

// The plug-in follows no pointer read from game memory at or below this
// address; everything the heap hands out lies above it.
inline constexpr std::uintptr_t kLowestPointer = 0x10000;

class GameHeap {
  public:
    GameHeap();
    ~GameHeap();
    GameHeap(const GameHeap&) = delete;
    GameHeap& operator=(const GameHeap&) = delete;

    // Zeroed, 16-byte aligned memory for a game object; throws when the heap
    // is full.
    std::byte* allocate(std::size_t size);

    // A page no access can reach.
    std::byte* unmapped_page() const { return base_; }
    // The guarded page, armed again: its next access faults once.
    std::byte* guard_page();
    // The end of a committed page that an uncommitted one follows: what is
    // copied to just before it is readable up to there and no further.
    std::byte* cut_page_end() const;

  private:
    std::byte* base_;
    std::size_t used_;
    std::size_t committed_;
};

// Plain stores and loads of game object fields.
template <typename T>
void put(std::byte* at, const T& value) {
    std::memcpy(at, &value, sizeof value);
}

template <typename T>
T get(const std::byte* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

} // namespace standin
