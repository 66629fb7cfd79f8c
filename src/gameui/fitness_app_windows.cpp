/*
 * Joins the Fitness line logic to the game's text lookup and to memory that outlives the plug-in.
 * A step that reports failure switches the lookup off.
 */
#include "gameui/fitness_app.h"

#include "gameui/fitness_names.h"
#include "gameui/text_lookup.h"
#include "platform/kept_memory.h"

namespace ampleform {
namespace {

class KeptMemory final : public KeptBlocks {
  public:
    char* make(std::size_t size) override {
        return static_cast<char*>(platform::make_kept_memory(size));
    }
};

FitnessNames g_names;
KeptMemory g_kept;

int stage_to_show(Character played, const StageModel& stages, const Switches& switches) {
    if (!switches.stage_names || !switches.enabled || played == Character::none)
        return kUnknown;
    return stages.stage_of(played);
}

} // namespace

void fitness_names_step(Character played, double clock, const StageModel& stages,
                        const Switches& switches) {
    TextLookup& lookup = text_lookup();
    // The clock test comes first, so the lookup is searched for no more often than steps fall due,
    // and a failed lookup isn't searched for again.
    if (!g_names.due(clock) || lookup.state() == TextLookupState::failed || !lookup.find())
        return;
    if (!g_names.step(lookup, g_kept, stage_to_show(played, stages, switches)))
        lookup.switch_off();
}

void undo_fitness_text() {
    if (text_lookup().was_found() && g_names.game_line_seen())
        g_names.give_back(text_lookup());
}

} // namespace ampleform
