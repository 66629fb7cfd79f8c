// What the plug-in makes of the game's nightly fat level change: from High on a
// gain becomes a stage while the game stays at High, and while stages have
// been added a loss takes one away and the game keeps its level.
#pragma once

#include "base/character.h"

#include <optional>

namespace ampleform {

// One entry of the night queue, applied later on the tick's thread.
struct NightEntry {
    Character character = Character::jason;
    int delta = 0;       // stages added (+1), taken (-1) or neither
    int from = 0;        // the game's level before the night
    int held = 0;        // the level the game keeps
    bool staged = false; // the step down from Max the plug-in staged itself
};

struct NightDecision {
    // The level the game's report goes on with; differs from the game's own
    // result only when the level is held, and then is written back into the
    // character's fitness record too.
    int reported_level = 0;
    bool held = false;
    bool clear_staged_step_down = false;
    std::optional<NightEntry> entry;
};

// from: the game's level before the change; change: +1 or -1.
NightDecision decide_night(Character character, int from, int change, int extra,
                           bool staged_step_down);

} // namespace ampleform
