#include "stages/level_reports.h"

#include "stages/night_rules.h"

namespace ampleform {

std::uint64_t level_report(std::uint32_t owner, std::uint32_t value) {
    return std::uint64_t{value} << 32 | owner;
}

Character character_of_stat_owner(std::uint32_t owner) {
    for (Character character : kCharacters)
        if (owner == kStatOwner[character])
            return character;
    return Character::none;
}

std::uint32_t night_level(std::uint32_t owner, std::uint32_t value, StageModel& stages,
                          bool enabled, const RecordWatch& watch, NightQueue& nights) {
    const Character character = character_of_stat_owner(owner);
    if (!enabled || character == Character::none)
        return value;
    // The game writes the new level into the record before it sets the stat,
    // and clears the change after.
    const std::optional<RecordRead> record = watch.read_record(character);
    if (!record || record->level != value || (record->change != 1 && record->change != -1))
        return value;
    const int from = static_cast<int>(value) - record->change;
    if (from < kLow || from > kMax)
        return value;

    const NightDecision decision =
        decide_night(character, from, record->change, stages.records[character].extra,
                     stages.staged_step_down[character]);
    if (!decision.entry)
        return value;
    // The entry's slot is taken before the level is held: held with no room
    // left for the entry, the game would keep its level and the stages miss
    // the step. With the queue full the game's change goes on as it is.
    const std::optional<std::uint32_t> slot = nights.take_slot();
    const auto give_up = [&] {
        if (slot)
            nights.give_up(*slot);
        return value;
    };
    // Game threads may report at once: the one that clears the flag makes the
    // staged step, the others pass their report on as if it was never set.
    if (decision.clear_staged_step_down && !stages.staged_step_down[character].exchange(false))
        return give_up();
    if (!slot)
        return value;
    if (decision.held) {
        if (!watch.write_word(character, kRecordLevelWord,
                              static_cast<std::uint32_t>(decision.reported_level)))
            return give_up();
        value = static_cast<std::uint32_t>(decision.reported_level);
    }
    nights.fill(*slot, *decision.entry);
    return value;
}

void learn_reported_levels(LevelReportRing& reports, StageModel& stages) {
    std::uint64_t report = 0;
    while (reports.pop(report)) {
        const Character character = character_of_stat_owner(static_cast<std::uint32_t>(report));
        const std::uint32_t level = static_cast<std::uint32_t>(report >> 32);
        if (character != Character::none && level <= kMax)
            stages.learn_vanilla(character, static_cast<int>(level), LevelSource::level_report);
    }
}

} // namespace ampleform
