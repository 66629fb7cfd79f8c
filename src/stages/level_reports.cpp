#include "stages/level_reports.h"

#include "stages/night_rules.h"

namespace ampleform {

std::uint64_t level_report(std::uint32_t owner, std::uint32_t value) {
    return std::uint64_t{value} << 32 | owner;
}

int slot_of_stat_owner(std::uint32_t owner) {
    for (int slot = 0; slot < kCharacterCount; ++slot)
        if (owner == kStatOwner[slot])
            return slot;
    return kNoCharacter;
}

std::uint32_t night_level(std::uint32_t owner, std::uint32_t value, StageModel& stages,
                          bool enabled, const RecordWatch& watch, NightQueue& nights) {
    const int slot = slot_of_stat_owner(owner);
    if (!enabled || slot == kNoCharacter)
        return value;
    // The game writes the new level into the record before it sets the stat,
    // and clears the change after.
    const std::optional<RecordRead> record = watch.read_record(slot);
    if (!record || record->level != value || (record->change != 1 && record->change != -1))
        return value;
    const int from = static_cast<int>(value) - record->change;
    if (from < kLow || from > kMax)
        return value;

    const NightDecision decision = decide_night(
        slot, from, record->change, stages.records[slot].extra, stages.staged_step_down[slot]);
    // Game threads may report at once: the one that clears the flag makes the
    // staged step, the others pass their report on as if it was never set.
    if (decision.clear_staged_step_down && !stages.staged_step_down[slot].exchange(false))
        return value;
    if (!decision.entry)
        return value;
    if (decision.held) {
        if (!watch.write_word(slot, kRecordLevelWord,
                              static_cast<std::uint32_t>(decision.reported_level)))
            return value;
        value = static_cast<std::uint32_t>(decision.reported_level);
    }
    nights.push(*decision.entry);
    return value;
}

void learn_reported_levels(LevelReportRing& reports, StageModel& stages) {
    std::uint64_t report = 0;
    while (reports.pop(report)) {
        const int slot = slot_of_stat_owner(static_cast<std::uint32_t>(report));
        const std::uint32_t level = static_cast<std::uint32_t>(report >> 32);
        if (slot != kNoCharacter && level <= kMax)
            stages.learn_vanilla(slot, static_cast<int>(level), LevelSource::level_report);
    }
}

} // namespace ampleform
