// The game's text lookup and text lock, which have no fixed place in the
// image: found once per process by their code, then used by the Fitness app
// names on the tick's thread and by the pause menu's row hook on game threads.
#pragma once

#include "gameui/game_text_table.h"

namespace ampleform {

enum class TextLookupState { not_tried, failed, found };

// The search, run once; later calls give its result. Logs "Fitness app
// names: the game's text lookup wasn't found (text at game+%llX): names stay
// the game's" when it fails.
bool find_text_lookup();
TextLookupState text_lookup_state();
// After a game text routine faulted or a line the names can't go into: the
// texts stay the game's until the game is restarted.
void switch_text_lookup_off();
// Whether the routines were found, even if the texts have been switched off
// since: what the plug-in changed can still be given back.
bool text_lookup_was_found();

// The game's texts through the routines found. Takes no lock of ours and
// allocates nothing: safe in a hook body. Only for use once found.
GameTextTable& game_texts();

} // namespace ampleform
