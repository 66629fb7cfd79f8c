// Game memory holding fitness records, and a searcher that only notes what
// it was asked to start: what the watcher and the night rules are tested
// against without a game.
#pragma once

#include "stages/record_watch.h"

#include <bit>
#include <cstring>
#include <functional>
#include <vector>

namespace ampleform::testing {

// A block of ordinary memory standing in for the game's; copies outside it,
// or touching an address made to fail, report failure.
class FakeGameMemory final : public RecordMemory {
  public:
    static constexpr std::size_t kSize = 0x2000;

    FakeGameMemory() : bytes_(kSize) {}

    std::uintptr_t at(std::size_t offset) const {
        return reinterpret_cast<std::uintptr_t>(bytes_.data()) + offset;
    }

    bool read(std::uintptr_t address, void* out, std::size_t length) override {
        if (!inside(address, length) || touches(failing_reads_, address, length))
            return false;
        std::memcpy(out, reinterpret_cast<const void*>(address), length);
        return true;
    }
    bool write(std::uintptr_t address, const void* bytes, std::size_t length) override {
        if (!inside(address, length) || touches(failing_writes_, address, length))
            return false;
        std::memcpy(reinterpret_cast<void*>(address), bytes, length);
        if (after_write)
            after_write(address);
        return true;
    }
    // What the game does right after a write, on a thread of its own.
    std::function<void(std::uintptr_t address)> after_write;

    void fail_reads_at(std::uintptr_t address) { failing_reads_.push_back(address); }
    void fail_writes_at(std::uintptr_t address) { failing_writes_.push_back(address); }

    template <typename T>
    void put(std::uintptr_t address, T value) {
        std::memcpy(reinterpret_cast<void*>(address), &value, sizeof value);
    }
    template <typename T>
    T get(std::uintptr_t address) const {
        T value;
        std::memcpy(&value, reinterpret_cast<const void*>(address), sizeof value);
        return value;
    }

  private:
    bool inside(std::uintptr_t address, std::size_t length) const {
        return address >= at(0) && length <= kSize && address - at(0) <= kSize - length;
    }
    static bool touches(const std::vector<std::uintptr_t>& addresses, std::uintptr_t address,
                        std::size_t length) {
        for (std::uintptr_t failing : addresses)
            if (failing >= address && failing < address + length)
                return true;
        return false;
    }

    std::vector<std::byte> bytes_;
    std::vector<std::uintptr_t> failing_reads_;
    std::vector<std::uintptr_t> failing_writes_;
};

// What a record says; the index is worked out from it.
struct RecordState {
    int level = kHigh;
    int change = 0;
    int muscle = 0;
    bool set_today = false; // the index reads 16 + muscle
};

inline constexpr PerCharacter<std::size_t> kRecordOffsets{{0x100, 0x800}};
inline std::uint64_t header_of(Character character) {
    return 0x7E57'0000'0000'0010u + static_cast<unsigned>(character);
}

// Writes the character's record into memory and tells the watcher where it is.
inline std::uintptr_t place_record(FakeGameMemory& memory, RecordWatch& watch, Character character,
                                   const RecordState& state) {
    const std::uintptr_t address = memory.at(kRecordOffsets[character]);
    memory.put(address - kRecordHeaderSize, header_of(character));
    memory.put(address, kCharacterIdentity[character]);
    memory.put(address + kRecordIndexWord,
               static_cast<std::uint32_t>(state.set_today ? kScriptIndex + state.muscle
                                                          : state.level + 4 * state.muscle));
    memory.put(address + kRecordLevelWord, static_cast<std::uint32_t>(state.level));
    memory.put(address + kRecordChangeWord, static_cast<std::int32_t>(state.change));
    memory.put(address + kRecordValueWord, 23.5f);
    memory.put(address + kRecordMuscleWord, static_cast<std::uint32_t>(state.muscle));
    watch.records[character].header.store(header_of(character));
    watch.records[character].address.store(address);
    return address;
}

class FakeSearcher final : public RecordSearcher {
  public:
    std::int32_t game_time() override { return time; }
    bool thread_busy() const override { return busy; }
    void start(const SearchRequest& request) override { started.push_back(request); }

    std::int32_t time = 1'700'000'000;
    bool busy = false;
    std::vector<SearchRequest> started;
};

} // namespace ampleform::testing
