/*
 * Keeps both characters' records in one block of memory that the object allocates and frees
 * itself. Placing a record stores its offsets, and the later reads and edits find their words
 * through them, throwing for a character that has no record. The index word is derived from the
 * level and muscle words in memory, so those must be written before it.
 */
#include "fitness_records.h"

#include "game_heap.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <windows.h>

namespace standin {
namespace {

// The words the plug-in only checks, as the script keeps them: a body fat
// percentage, steps and calories today, five scores.
constexpr float kBodyFatPercent = 23.5f;
constexpr std::uint32_t kStepsToday = 8214;
constexpr std::uint32_t kCaloriesToday = 2140;
constexpr std::uint32_t kScores[kRecordScoreCount] = {310, 75, 12, 999, 0};
constexpr std::uint32_t kTodayIndex = 16;

void check_character(int character) {
    if (character != 0 && character != 1) {
        throw std::invalid_argument("character 0 is Jason, 1 Lucia");
    }
}

} // namespace

// With a nonzero address VirtualAlloc takes that place or fails, never choosing another, and
// records_above() relies on this. Committed pages start zeroed.
FitnessRecords::FitnessRecords(std::uint32_t time_stamp, std::uintptr_t at)
    : memory_(static_cast<std::byte*>(VirtualAlloc(reinterpret_cast<void*>(at), kSize,
                                                   MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE))),
      time_stamp_(time_stamp) {
    if (memory_ == nullptr) {
        throw std::runtime_error("cannot allocate the fitness records");
    }
}

FitnessRecords::~FitnessRecords() {
    // MEM_RELEASE demands a size of 0 and gives back the whole reservation.
    VirtualFree(memory_, 0, MEM_RELEASE);
}

void FitnessRecords::place(int character, const Fitness& fitness, const RecordPlace& where) {
    check_character(character);
    // The bounds leave room for the header before the identity word and for the whole record from
    // it on. Lucia's default record starts 16 bytes below the chunk border, so 40 of its 56 bytes
    // lie beyond it.
    if (where.record % 4 != 0 || where.owner % 8 != 0 || where.record < kRecordHeader ||
        where.record + kRecordSize > kSize || where.owner < where.identity_before ||
        where.owner + 8 > kSize ||
        std::ranges::find(kOwnerIdentityDistances, where.identity_before) ==
            std::end(kOwnerIdentityDistances)) {
        throw std::invalid_argument("no room for a record there");
    }
    // Must run before places_ is overwritten, since the old record and owner are found through it.
    take_away(character);
    places_[character] = where;
    placed_[character] = true;

    std::byte* record = memory_ + where.record;
    // Every record the game makes has a header of its own.
    ++generation_;
    // The character sits in the low byte with the generation above it: a third placement, if
    // Lucia's, gives 0x5EC0000000000301.
    put(record - kRecordHeader, 0x5EC0000000000000 | generation_ << 8 | std::uint64_t(character));
    put(record, kRecordIdentities[character]);
    put(record + kRecordLevel, static_cast<std::uint32_t>(fitness.level));
    put(record + kRecordChange, static_cast<std::int32_t>(fitness.change));
    put(record + kRecordValue, kBodyFatPercent);
    put(record + kRecordMuscle, static_cast<std::uint32_t>(fitness.muscle));
    put(record + kRecordCounts, kStepsToday);
    put(record + kRecordCounts + 4, kCaloriesToday);
    for (std::size_t i = 0; i < std::size(kScores); ++i) {
        put(record + kRecordScores + 4 * i, kScores[i]);
    }
    put(record + kRecordTimeStamp, time_stamp_);
    // Reads level and muscle back through word(), so both must be stored and placed_ already set.
    write_index(character, fitness.set_today);

    std::byte* owner = memory_ + where.owner;
    put(owner - where.identity_before, kRecordIdentities[character]);
    put(owner, reinterpret_cast<std::uintptr_t>(record - kRecordHeader));
}

// Zeroes just the header, the identity word and the owner's pointer; the other words and the
// owner's copy of the identity keep their values. Does nothing when the character has no record.
void FitnessRecords::take_away(int character) {
    check_character(character);
    if (!placed_[character]) {
        return;
    }
    const RecordPlace& where = places_[character];
    std::byte* record = memory_ + where.record;
    put(record - kRecordHeader, std::uint64_t{0});
    put(record, std::uint32_t{0});
    put(memory_ + where.owner, std::uintptr_t{0});
    placed_[character] = false;
}

std::uintptr_t FitnessRecords::address(int character) const {
    check_character(character);
    return placed_[character] ? base() + places_[character].record : 0;
}

Fitness FitnessRecords::read(int character) const {
    Fitness fitness;
    fitness.level = static_cast<int>(get<std::uint32_t>(word(character, kRecordLevel)));
    fitness.muscle = static_cast<int>(get<std::uint32_t>(word(character, kRecordMuscle)));
    fitness.change = get<std::int32_t>(word(character, kRecordChange));
    fitness.set_today = index(character) >= kTodayIndex;
    return fitness;
}

std::uint32_t FitnessRecords::index(int character) const {
    return get<std::uint32_t>(word(character, kRecordIndex));
}

void FitnessRecords::set_change_tonight(int character, int change) {
    put(word(character, kRecordChange), static_cast<std::int32_t>(change));
    write_index(character, true);
}

// Leaves the index word as it was; settle() is what recomputes it from the new level.
void FitnessRecords::write_level(int character, int level) {
    put(word(character, kRecordLevel), static_cast<std::uint32_t>(level));
}

// The level goes in first because the index is computed from it: level 2 with muscle 3 settles to
// index 14.
void FitnessRecords::settle(int character, int level) {
    write_level(character, level);
    put(word(character, kRecordChange), std::int32_t{0});
    write_index(character, false);
}

std::byte* FitnessRecords::word(int character, std::size_t offset) const {
    check_character(character);
    if (!placed_[character]) {
        throw std::logic_error("the character has no record");
    }
    return memory_ + places_[character].record + offset;
}

// With the change set today the level drops out of the index: muscle 3 gives 19 at every level.
void FitnessRecords::write_index(int character, bool set_today) {
    const auto muscle = get<std::uint32_t>(word(character, kRecordMuscle));
    const auto level = get<std::uint32_t>(word(character, kRecordLevel));
    put(word(character, kRecordIndex), set_today ? kTodayIndex + muscle : level + 4 * muscle);
}

// Tries at most 256 addresses, taking the constructor's runtime_error as a sign to move on to the
// next.
std::unique_ptr<FitnessRecords> records_above(std::uintptr_t lowest) {
    constexpr std::uintptr_t kStep = 0x10000000;
    constexpr std::uintptr_t kFarthest = 0x1000000000;
    for (std::uintptr_t at = lowest; at < lowest + kFarthest; at += kStep) {
        try {
            return std::make_unique<FitnessRecords>(FitnessRecords::kDefaultTimeStamp, at);
        } catch (const std::runtime_error&) {
        }
    }
    throw std::runtime_error("no room for the fitness records above the lowest hint");
}

} // namespace standin
