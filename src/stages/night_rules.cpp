#include "stages/night_rules.h"

#include "stages/stage_names.h"

namespace ampleform {

NightDecision decide_night(Character character, int from, int change, int extra,
                           bool staged_step_down) {
    NightDecision decision;
    decision.reported_level = from + change;

    if (change > 0 && from == kHigh) {
        // The game would go to Max: it stays at High, and the gain is a stage
        // while there is room below Max.
        decision.reported_level = kHigh;
        decision.held = true;
        decision.entry = NightEntry{character, extra + 2 < kMaxStage ? 1 : 0, from, kHigh, false};
    } else if (change < 0 && from == kMax) {
        if (staged_step_down) {
            decision.clear_staged_step_down = true;
            decision.entry = NightEntry{character, 0, from, kHigh, true};
        }
    } else if (change < 0 && (from == kMedium || from == kHigh) && extra > 0) {
        decision.reported_level = from;
        decision.held = true;
        decision.entry = NightEntry{character, -1, from, from, false};
    }
    return decision;
}

} // namespace ampleform
