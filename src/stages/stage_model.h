// Each character's stage: the game's fat level plus the stages added on top,
// the Tools page's manual changes and preview, and the operations through which
// the game's level and its nightly changes reach the record.
#pragma once

#include "base/character.h"
#include "base/shared_value.h"
#include "stages/night_rules.h"
#include "stages/reference_bodies.h"
#include "stages/stage_names.h"

#include <cstdint>
#include <optional>

namespace ampleform {

// Fields are read by game threads and menu callbacks as well as the tick, so
// each is a shared value of its own.
struct StageRecord {
    Shared<std::int32_t> vanilla{kUnknown};
    Shared<std::int32_t> extra{0};
    Shared<std::int32_t> muscle{0};
    ReferenceBodies reference;
};

// Where a new fat level was learnt; each has its own log line.
enum class LevelSource { fitness_record, level_report, body_check };

class StageModel {
  public:
    PerCharacter<StageRecord> records;
    Shared<Character> played{Character::none};
    Shared<bool> preview{false};
    Shared<int> preview_stage{0};
    // Written by the Body Shapes editor: while open, its character is shown at Max.
    Shared<bool> editor_open{false};
    Shared<Character> editor_character{Character::none};
    // Set by every change that belongs in the state file; its writer clears it.
    Shared<bool> dirty{false};
    // Where the fitness records were found last; kept in the state file.
    Shared<std::uint64_t> search_hint{0};
    // Set when the plug-in wrote a step down from Max into a fitness record.
    PerCharacter<Shared<bool>> staged_step_down;
    // The stage the stage line last named; none until it names one (again
    // after a save slot is loaded).
    PerCharacter<std::optional<int>> last_logged_stage;

    // Vanilla plus extra within 0..13; -1 while the level is not known.
    int stage_of(Character character) const;
    // The stage the body shows: Max while editing, the preview stage while
    // previewing, else stage_of. Both apply only to the played character.
    int shown_stage(Character character) const;
    // The character the Tools buttons and the Fat and Levels rows act on.
    Character tools_target() const;

    void gain_one_stage();
    void lose_one_stage();
    void back_to_game_level();
    void set_preview(bool on);
    int set_preview_stage(int index);

    void learn_vanilla(Character character, int level, LevelSource source);
    void set_muscle(Character character, int level);
    void apply_night_step(const NightEntry& entry);
    void log_stage_if_changed(Character character, int stage);

    void fill_reference_bodies();

  private:
    // One stage up (+1) or down (-1) for the Tools target, within 0..13.
    void step_by_hand(int step);
};

} // namespace ampleform
