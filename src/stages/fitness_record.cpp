/*
 * Judges fitness records from copied words alone, without touching the game's memory. A search
 * takes its window from search_window_at and tests each place with has_record_shape; a record
 * already known gets the shorter test of still_the_record, which needs the header kept from
 * before. The remaining functions turn a record's level, muscle and change into the level to use
 * and the index to expect.
 */
#include "stages/fitness_record.h"

#include <bit>
#include <cmath>

namespace ampleform {
namespace {

constexpr std::int64_t kWindowBefore = 5'184'000; // 60 days
constexpr std::int64_t kWindowAfter = 86'400;     // one day
constexpr std::int32_t kEarliestGameTime = 1'000'000'000;
constexpr float kValueBound = 1000.0f;
constexpr std::uint32_t kCountBound = 100000;
constexpr std::uint32_t kScoreBound = 1000;

constexpr std::size_t word(std::size_t offset) {
    return offset / sizeof(std::uint32_t);
}

bool is_change(std::int32_t change) {
    return change >= -1 && change <= 1;
}

} // namespace

std::optional<SearchWindow> search_window_at(std::int32_t game_time) {
    // This also keeps the lower bound positive: the earliest time accepted gives 994,816,000. The
    // sums are 64-bit, so a time near the 32-bit limit doesn't overflow.
    if (game_time < kEarliestGameTime)
        return std::nullopt;
    return SearchWindow{static_cast<std::uint32_t>(game_time - kWindowBefore),
                        static_cast<std::uint32_t>(game_time + kWindowAfter)};
}

Character character_of_identity(std::uint32_t identity) {
    for (Character character : kCharacters)
        if (identity == kCharacterIdentity[character])
            return character;
    return Character::none;
}

bool has_record_shape(const std::uint32_t* words, const SearchWindow& window) {
    if (character_of_identity(words[0]) == Character::none)
        return false;
    const std::uint32_t index = words[word(kRecordIndexWord)];
    const std::uint32_t level = words[word(kRecordLevelWord)];
    const std::uint32_t muscle = words[word(kRecordMuscleWord)];
    if (level > kMax || muscle > kHighestMuscle || index > kHighestIndex)
        return false;
    // Level 2 with muscle 3 must have index 14. Muscle 4 gives 16 or more, so it never passes with
    // an index below kScriptIndex.
    if (index < kScriptIndex && index != level + 4 * muscle)
        return false;
    if (!is_change(static_cast<std::int32_t>(words[word(kRecordChangeWord)])))
        return false;
    const float value = std::bit_cast<float>(words[word(kRecordValueWord)]);
    // Zero passes at once; NaN and infinities fail the finite test.
    if (value != 0.0f && !(std::isfinite(value) && value > -kValueBound && value < kValueBound))
        return false;
    for (std::size_t i = 0; i < kRecordCountWordCount; ++i)
        if (words[word(kRecordCountWords) + i] >= kCountBound)
            return false;
    for (std::size_t i = 0; i < kRecordScoreWordCount; ++i)
        if (words[word(kRecordScoreWords) + i] >= kScoreBound)
            return false;
    const std::uint32_t stamp = words[word(kRecordTimeStampWord)];
    return stamp >= window.lowest && stamp <= window.highest;
}

bool still_the_record(const RecordRead& read, Character character, std::uint64_t kept_header) {
    // The value word is left out: only has_record_shape puts a bound on it.
    return read.header == kept_header && read.identity == kCharacterIdentity[character] &&
           read.level <= kMax && read.muscle <= kHighestMuscle && read.index <= kHighestIndex &&
           is_change(read.change);
}

int taken_level(int level, int change) {
    if (change > 0 && level < kMax)
        return level + 1;
    // Only Medium steps down here: High with change -1 stays High, and a gain at Max stays Max.
    if (change < 0 && level == kMedium)
        return kLow;
    return level;
}

std::uint32_t settled_index(int level, int muscle) {
    return static_cast<std::uint32_t>(level + 4 * muscle);
}

} // namespace ampleform
