/*
 * Fills the main page in three separate calls: the state rows with the switches, then the clothes
 * row, then the link to the tools page. For a state row the host receives a callback that reads
 * the shared Plugin object and formats its text into the buffer it is handed, so the row keeps no
 * copy of the state. A switch works the other way: its callback writes a flag in the shared
 * Switches and, for some flags, raises a change counter. All three calls add to the page whose id
 * is in plugin().pages.main, so that id has to be set before the first of them.
 */
#include "core/main_page.h"

#include "base/host.h"
#include "base/shielded.h"
#include "base/text_row.h"
#include "core/plugin.h"
#include "persist/save_slots.h"
#include "stages/game_record_row.h"

#include <algorithm>
#include <cstdio>

namespace ampleform {
namespace {

void character_text(char* buffer, unsigned capacity) {
    // Read once into a local, so the test and the name below use the same value even if the played
    // character changes in between.
    const Character played = plugin().stages.played;
    write_row_text(buffer, capacity, "%s",
                   played == Character::none ? "not Jason or Lucia" : character_name(played));
}

void fat_text(char* buffer, unsigned capacity) {
    const StageModel& stages = plugin().stages;
    const Character target = stages.tools_target();
    // Tested before stage_of is asked, so no stage is derived from a level that is not known yet;
    // the row says what it waits for instead.
    if (stages.records[target].vanilla == kUnknown)
        write_row_text(buffer, capacity, "%s", "waiting for the game's level (load a save)");
    else
        write_row_text(buffer, capacity, "%s", stage_name(stages.stage_of(target)));
}

void levels_text(char* buffer, unsigned capacity) {
    const StageRecord& record = plugin().stages.records[plugin().stages.tools_target()];
    // The + flag prints the sign of the extra stages: 2 gives "extra +2" and 0 gives "extra +0".
    write_row_text(buffer, capacity, "vanilla %s, extra %+d", level_name(record.vanilla),
                   record.extra.load());
}

void other_character_text(char* buffer, unsigned capacity) {
    const StageModel& stages = plugin().stages;
    const Character other = other_character(stages.tools_target());
    // An unknown level replaces only the stage name. The character's name is still written, and so
    // is " (here)", giving for example the name followed by ": level not known (here)".
    const bool known = stages.records[other].vanilla != kUnknown;
    write_row_text(buffer, capacity, "%s: %s%s", character_name(other),
                   known ? stage_name(stages.stage_of(other)) : "level not known",
                   plugin().other_character_here ? " (here)" : "");
}

void clothes_fit_now(char* buffer, unsigned capacity) {
    const Plugin& state = plugin();
    // The pointer from c_str() is used only within this one statement, so the string behind it may
    // be a temporary.
    write_row_text(buffer, capacity, "%s",
                   clothes_fit_now_text(state.clothes.fit_now(state.switches.clothes_fit)).c_str());
}

// A switch whose change some cached results depend on raises the change counter.
template <Shared<bool> Switches::*Field, bool RaisesCounter>
void on_switch(void*, std::int32_t on) {
    shielded([on] {
        Switches& switches = plugin().switches;
        const bool value = on != 0;
        // exchange stores the new value and returns the old one in a single step. Switching on a
        // flag that is already on returns true, which equals the new value, so nothing counts as
        // changed.
        const bool changed = (switches.*Field).exchange(value) != value;
        // By this point the flag already holds its new value, so work started by the raised
        // counter does not begin from the old one. Setting a flag to what it was leaves the
        // counter alone.
        if (RaisesCounter && changed)
            switches.note_change();
    });
}

struct StateRow {
    const char* label;
    const char* tip;
    TextRowCallback text;
};

struct SwitchRow {
    const char* label;
    const char* tip;
    ToggleCallback callback;
};

} // namespace

void add_main_state_and_switch_rows() {
    static constexpr StateRow kStateRows[] = {
        {"Character", "Whose body is shaped now.", text_row<character_text>},
        {"Fat", "The weight stage now (14 stages: Low, Medium 1-3, Chubby 1-4, High 1-5, Max).",
         text_row<fat_text>},
        {"Levels", "The game's own fat level and the stages added on top of it.",
         text_row<levels_text>},
        {"Other Character", "The one you aren't playing: shown at its own stage when it is around.",
         text_row<other_character_text>},
        {"Save", "The save slot loaded: stages are kept per slot when the game saves.",
         text_row<save_row_text>},
        {"Game Record",
         "The fitness script's own record of each character (found in the background): its fat "
         "level and the change it will make tonight. From High on, a gain is taken as a stage and "
         "the game stays at High.",
         text_row<game_record_text>},
    };
    // The second template argument decides whether a change raises the counter: Belly Physics and
    // Arms Avoid Hips do, the other three do not. A new switch whose value feeds cached results
    // needs true here.
    static constexpr SwitchRow kSwitchRows[] = {
        {"Enabled", "Off: the game's own body.", on_switch<&Switches::enabled, false>},
        {"Stage Names In Fitness App",
         "The Fitness app's Body Fat line and the pause menu's show the stage (e.g. Chubby 2) "
         "instead of the game's level.",
         on_switch<&Switches::stage_names, false>},
        {"Clothes Fit",
         "Clothes fitted per garment (Clothes page), shoulders and arms further out as the stage "
         "grows (how much: Body Shapes). From Chubby 1 on.",
         on_switch<&Switches::clothes_fit, false>},
        {"Belly Physics",
         "The belly swings as the body moves, and the clothes over it too: nothing at the game's "
         "own sizes, more with every stage (how much: Body Shapes). Needs Clothes Fit on.",
         on_switch<&Switches::belly_physics, true>},
        {"Arms Avoid Hips",
         "Each arm is pushed softly off its own hip, butt and thigh when they come too close. How "
         "close they may come: Body Shapes. Needs Clothes Fit on.",
         on_switch<&Switches::arms_avoid_hips, true>},
    };

    const PageId page = plugin().pages.main;
    for (const StateRow& row : kStateRows)
        host::add_text_row(page, row.label, row.tip, row.text);
    // Sized from the table, as are both loops, so a switch added to the table gets its toggle and
    // its mark without further edits.
    RowId switch_rows[std::size(kSwitchRows)];
    for (std::size_t i = 0; i < std::size(kSwitchRows); ++i)
        switch_rows[i] = host::add_toggle(page, kSwitchRows[i].label, kSwitchRows[i].tip, true,
                                          kSwitchRows[i].callback);
    for (RowId row : switch_rows)
        host::mark_row(row, 1);
}

void add_clothes_fit_now_row() {
    host::add_text_row(plugin().pages.main, "Clothes Fit Now",
                       "How far clothes are moved off the body now (the furthest point), and the "
                       "shoulder width added.",
                       text_row<clothes_fit_now>);
}

void add_tools_link() {
    // The tools page must already have its id here, though its own rows may still be added
    // afterwards.
    host::add_page_link(plugin().pages.main, "Tools",
                        "Change the stage by hand, preview stages, reload settings files.",
                        plugin().pages.tools);
}

} // namespace ampleform
