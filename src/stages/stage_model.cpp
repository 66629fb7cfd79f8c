/*
 * Works out each character's stage from two stored numbers, the game's fat level and the extra
 * stages, and applies the changes to them. Menu buttons change extra, learnt levels replace
 * vanilla, and a night step writes both. The stage itself is worked out on each request; the
 * preview and the editor only cover it in shown_stage. Changes to level, extra or muscle set dirty
 * for the state file.
 */
#include "stages/stage_model.h"

#include "base/host.h"

#include <algorithm>

namespace ampleform {

// Vanilla 2 with extra 5 gives stage 7, Chubby 4; a sum of 15 gives 13 and a negative one 0. The
// level is read once, so the check and the sum use the same value.
int StageModel::stage_of(Character character) const {
    const StageRecord& record = records[character];
    const int vanilla = record.vanilla;
    if (vanilla == kUnknown)
        return -1;
    return std::clamp(vanilla + record.extra, 0, kMaxStage);
}

int StageModel::shown_stage(Character character) const {
    if (character == played) {
        // The editor goes before the preview, and both before stage_of, so the played character
        // can get a stage here even while its level is unknown.
        if (editor_open && editor_character == character)
            return kMaxStage;
        if (preview)
            return preview_stage;
    }
    return stage_of(character);
}

Character StageModel::tools_target() const {
    const Character played_now = played;
    return played_now == Character::none ? Character::lucia : played_now;
}

void StageModel::gain_one_stage() {
    step_by_hand(+1);
}

void StageModel::lose_one_stage() {
    step_by_hand(-1);
}

// The menu's thread changes extra while the tick may apply a night to it: the
// step is one compare-exchange on the value the stage was worked out from.
void StageModel::step_by_hand(int step) {
    StageRecord& record = records[tools_target()];
    const int vanilla = record.vanilla;
    if (vanilla == kUnknown) {
        notice_message("The game's fat level isn't known yet");
        return;
    }
    int extra = record.extra;
    // The range check is inside the loop, so it is made again after each exchange that fails. At
    // stage 13 a step up returns without setting dirty.
    do {
        const int stage = std::clamp(vanilla + extra, 0, kMaxStage);
        if (stage + step < 0 || stage + step > kMaxStage)
            return;
    } while (!record.extra.compare_exchange(extra, extra + step));
    dirty.store(true);
}

void StageModel::back_to_game_level() {
    records[tools_target()].extra.store(0);
    dirty.store(true);
}

void StageModel::set_preview(bool on) {
    preview.store(on);
}

int StageModel::set_preview_stage(int index) {
    const int kept = std::clamp(index, 0, kMaxStage);
    preview_stage.store(kept);
    return kept;
}

void StageModel::learn_vanilla(Character character, int level, LevelSource source) {
    StageRecord& record = records[character];
    const int old_level = record.vanilla;
    if (level == old_level)
        return;
    const char* name = character_name(character);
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
    // Extra is left alone, so the stage moves with the level: with extra 3, a change from 1 to 2
    // takes it from 4 to 5. dirty comes after the value; set earlier, it could be cleared before
    // the new level was there to save.
    record.vanilla.store(level);
    dirty.store(true);
}

void StageModel::set_muscle(Character character, int level) {
    StageRecord& record = records[character];
    const int old_level = record.muscle;
    if (level == old_level)
        return;
    log_message("%s: muscle level %d (was %d here)", character_name(character), level, old_level);
    record.muscle.store(level);
    dirty.store(true);
}

// A step up from Medium that is held at Medium with delta +1 leaves vanilla at 1 and takes extra
// from 0 to 1, so the stage goes from 1 to 2.
void StageModel::apply_night_step(const NightEntry& entry) {
    StageRecord& record = records[entry.character];
    const char* name = character_name(entry.character);
    // A Tools button may change extra on the menu's thread meanwhile: one add.
    if (entry.staged) {
        const int extra = record.extra.fetch_add(1) + 1;
        log_message("%s: Max -> High staged by the mod: extra %d (stage kept)", name, extra);
    } else {
        const int extra = record.extra.fetch_add(entry.delta) + entry.delta;
        const int to = entry.delta >= 0 ? entry.from + 1 : entry.from - 1;
        log_message("%s: the game went %s -> %s at night: held at %s, extra %+d -> %d", name,
                    level_name(entry.from), level_name(to), level_name(entry.held), entry.delta,
                    extra);
    }
    record.vanilla.store(entry.held);
    dirty.store(true);
}

void StageModel::log_stage_if_changed(Character character, int stage) {
    // An empty last_logged_stage equals no number, so the first known stage is logged. Returning
    // early during a preview keeps the remembered stage, and ending the preview at that same stage
    // logs nothing.
    if (preview || editor_open || stage < 0 || stage == last_logged_stage[character])
        return;
    const StageRecord& record = records[character];
    log_message("%s: stage %s (vanilla %d, extra %d)", character_name(character), stage_name(stage),
                record.vanilla.load(), record.extra.load());
    last_logged_stage[character] = stage;
}

void StageModel::fill_reference_bodies() {
    for (Character character : kCharacters)
        records[character].reference = reference_bodies_of(character);
}

} // namespace ampleform
