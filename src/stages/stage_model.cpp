#include "stages/stage_model.h"

#include "base/host.h"

#include <algorithm>

namespace ampleform {

int StageModel::stage_of(int slot) const {
    const StageRecord& record = records[slot];
    const int vanilla = record.vanilla;
    if (vanilla == kUnknown)
        return -1;
    return std::clamp(vanilla + record.extra, 0, kMaxStage);
}

int StageModel::shown_stage(int slot) const {
    if (slot == played_slot) {
        if (editor_open && editor_character == slot)
            return kMaxStage;
        if (preview)
            return preview_stage;
    }
    return stage_of(slot);
}

int StageModel::tools_target() const {
    const int played = played_slot;
    return played == kNoCharacter ? kLucia : played;
}

void StageModel::gain_one_stage() {
    const int slot = tools_target();
    if (records[slot].vanilla == kUnknown) {
        notice_message("The game's fat level isn't known yet");
        return;
    }
    if (stage_of(slot) < kMaxStage) {
        records[slot].extra = records[slot].extra + 1;
        dirty = true;
    }
}

void StageModel::lose_one_stage() {
    const int slot = tools_target();
    if (records[slot].vanilla == kUnknown) {
        notice_message("The game's fat level isn't known yet");
        return;
    }
    if (stage_of(slot) > 0) {
        records[slot].extra = records[slot].extra - 1;
        dirty = true;
    }
}

void StageModel::back_to_game_level() {
    records[tools_target()].extra = 0;
    dirty = true;
}

void StageModel::set_preview(bool on) {
    preview = on;
}

int StageModel::set_preview_stage(int index) {
    preview_stage = std::clamp(index, 0, kMaxStage);
    return preview_stage;
}

void StageModel::learn_vanilla(int slot, int level, LevelSource source) {
    StageRecord& record = records[slot];
    const int old_level = record.vanilla;
    if (level == old_level)
        return;
    const char* name = character_name(slot);
    switch (source) {
    case LevelSource::fitness_record:
        log_message("%s: the game's fat level is %s (was %s here)", name, level_name(level),
                    level_name(old_level));
        break;
    case LevelSource::level_report:
        log_message("%s: the game reports fat level %s (was %s here)", name, level_name(level),
                    level_name(old_level));
        break;
    case LevelSource::body_check:
        log_message("%s: the body is vanilla %s now (was %s)", name, level_name(level),
                    level_name(old_level));
        break;
    }
    record.vanilla = level;
    dirty = true;
}

void StageModel::set_muscle(int slot, int level) {
    StageRecord& record = records[slot];
    const int old_level = record.muscle;
    if (level == old_level)
        return;
    log_message("%s: muscle level %d (was %d here)", character_name(slot), level, old_level);
    record.muscle = level;
    dirty = true;
}

void StageModel::apply_night_step(const NightEntry& entry) {
    StageRecord& record = records[entry.slot];
    const char* name = character_name(entry.slot);
    if (entry.staged) {
        record.extra = record.extra + 1;
        log_message("%s: Max -> High staged by the mod: extra %d (stage kept)", name,
                    record.extra.load());
    } else {
        record.extra = record.extra + entry.delta;
        const int to = entry.delta >= 0 ? entry.from + 1 : entry.from - 1;
        log_message("%s: the game went %s -> %s at night: held at %s, extra %+d -> %d", name,
                    level_name(entry.from), level_name(to), level_name(entry.held), entry.delta,
                    record.extra.load());
    }
    record.vanilla = entry.held;
    dirty = true;
}

void StageModel::log_stage_if_changed(int slot, int stage) {
    if (preview || editor_open || stage < 0 || stage == last_logged_stage[slot])
        return;
    const StageRecord& record = records[slot];
    log_message("%s: stage %s (vanilla %d, extra %d)", character_name(slot), stage_name(stage),
                record.vanilla.load(), record.extra.load());
    last_logged_stage[slot] = stage;
}

void StageModel::fill_reference_bodies() {
    for (int slot = 0; slot < kCharacterCount; ++slot)
        records[slot].reference = reference_bodies_of(slot);
}

} // namespace ampleform
