// The fitness script's records of Jason and Lucia in the game's writable
// memory: an 8-byte header, the record's words, and an owner structure that
// holds the header's address with the record's identity one of two distances
// before that pointer. The script sets the change tonight during the day; the
// game's night applies it and writes back the level it ended with.
#pragma once

#include "characters.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace standin {

// The identity word of Jason's record and of Lucia's, by character.
inline constexpr std::uint32_t kRecordIdentities[2] = {0x072B3FF4, 0xD058819F};

// Byte offsets from the identity word.
inline constexpr std::size_t kRecordIndex = 4;
inline constexpr std::size_t kRecordLevel = 8;
inline constexpr std::size_t kRecordChange = 12;
inline constexpr std::size_t kRecordValue = 16; // an f32
inline constexpr std::size_t kRecordMuscle = 20;
inline constexpr std::size_t kRecordCounts = 24; // two u32
inline constexpr std::size_t kRecordScores = 32; // kRecordScoreCount u32
inline constexpr std::size_t kRecordScoreCount = 5;
inline constexpr std::size_t kRecordTimeStamp = 52;
inline constexpr std::size_t kRecordSize = 56;
inline constexpr std::size_t kRecordHeader = 8;
// Where an owner may keep the record's identity: this many bytes before its
// pointer to the record's header.
inline constexpr std::uint32_t kOwnerIdentityDistances[2] = {68, 76};

// What a character's record says.
struct Fitness {
    int level = 0;  // 0 Low .. 3 Max
    int muscle = 0; // 0 .. 4
    int change = 0; // the change tonight: -1, 0 or +1
    // Whether today's script set the change (the index then reads 16 and up);
    // otherwise the index is level + 4 x muscle, as a save leaves it.
    bool set_today = false;
};

// Where a record and its owner lie in the records' memory.
struct RecordPlace {
    std::size_t record = 0; // offset of the identity word, a multiple of 4
    std::size_t owner = 0;  // offset of the owner's pointer, a multiple of 8
    std::uint32_t identity_before = kOwnerIdentityDistances[0]; // one of the two
};

class FitnessRecords {
  public:
    // The chunk border the record search reads across: Lucia's record lies
    // over it by default.
    static constexpr std::size_t kChunkBorder = 0x800000;
    static constexpr std::size_t kSize = 2 * kChunkBorder;
    static constexpr RecordPlace kDefaultPlaces[2] = {
        {0x1000, 0x400000, kOwnerIdentityDistances[0]},
        {kChunkBorder - 16, 0x400100, kOwnerIdentityDistances[1]}};

    // time_stamp: the time the records were last written, in the game's
    // seconds; at: where the records' memory is to lie (a multiple of 64 KB),
    // anywhere when 0. Throws when that memory is not to be had.
    static constexpr std::uint32_t kDefaultTimeStamp = 1'700'000'000 - 3600;
    explicit FitnessRecords(std::uint32_t time_stamp = kDefaultTimeStamp, std::uintptr_t at = 0);
    ~FitnessRecords();
    FitnessRecords(const FitnessRecords&) = delete;
    FitnessRecords& operator=(const FitnessRecords&) = delete;

    // Writes the character's record and its owner; a record the character had elsewhere
    // is taken away first, as a load does.
    void place(int character, const Fitness& fitness, const RecordPlace& place);
    void place(int character, const Fitness& fitness) {
        place(character, fitness, kDefaultPlaces[character]);
    }
    // The record is gone: its header and identity are cleared, its owner
    // forgets it.
    void take_away(int character);

    // The identity word's address; 0 while the character has no record.
    std::uintptr_t address(int character) const;
    std::uintptr_t base() const { return reinterpret_cast<std::uintptr_t>(memory_); }
    Fitness read(int character) const;
    std::uint32_t index(int character) const;

    // The day's fitness script: the change the night will bring.
    void set_change_tonight(int character, int change);
    // The game's own writes at night.
    void write_level(int character, int level);
    // The change is made: the record holds the level the game ended with.
    void settle(int character, int level);

  private:
    std::byte* word(int character, std::size_t offset) const;
    void write_index(int character, bool set_today);

    std::byte* memory_;
    RecordPlace places_[2] = {};
    bool placed_[2] = {};
    std::uint32_t time_stamp_;
    std::uint64_t generation_ = 0;
};

// Records at the first place free from lowest on, 256 MB a step, as a
// game's heap lies above the lowest hint the search looks around. Throws
// when none is free within 64 GB.
std::unique_ptr<FitnessRecords> records_above(std::uintptr_t lowest);

} // namespace standin
