/*
 * Builds the tools page and carries out its controls: stage buttons, a preview toggle and choice,
 * and a reload of the settings files. Each callback does its work inside shielded and acts on the
 * shared Plugin, the stage controls through methods of StageModel. The page id must be set before
 * build_tools_page runs.
 */
#include "core/tools_page.h"

#include "base/host.h"
#include "base/shielded.h"
#include "clothes/garments_file.h"
#include "core/plugin.h"
#include "shapes/body_shapes_page.h"

namespace ampleform {
namespace {

// The host keeps this array's address for the life of the row.
const char* g_preview_stage_items[kStageCount];

// The method is a template argument, so each button gets its own plain function and the void
// pointer can stay unused.
template <void (StageModel::*Action)()>
void on_stage_button(void*) {
    shielded([] { (plugin().stages.*Action)(); });
}

void on_preview(void*, std::int32_t on) {
    shielded([on] { plugin().stages.set_preview(on != 0); });
}

std::int32_t on_preview_stage(void*, std::int32_t index) {
    // The stage held before the call is read first and given to shielded as the result to fall
    // back on.
    return shielded(plugin().stages.preview_stage.load(),
                    [index] { return plugin().stages.set_preview_stage(index); });
}

void on_reload(void*) {
    shielded(reload_settings_files);
}

} // namespace

void build_tools_page() {
    const PageId page = plugin().pages.tools;
    host::add_button(page, "Gain One Stage", "One stage up now.",
                     on_stage_button<&StageModel::gain_one_stage>);
    host::add_button(page, "Lose One Stage", "One stage down now.",
                     on_stage_button<&StageModel::lose_one_stage>);
    host::add_button(page, "Back to the Game's Level", "Drops every added stage.",
                     on_stage_button<&StageModel::back_to_game_level>);
    host::add_toggle(page, "Preview",
                     "Show the stage below instead of the real one (nothing is "
                     "saved).",
                     false, on_preview);
    // Filled before the array is handed to the host. Entry n names stage n, so the index the host
    // reports serves as the stage without conversion.
    for (int stage = 0; stage < kStageCount; ++stage)
        g_preview_stage_items[stage] = stage_name(stage);
    plugin().pages.preview_stage =
        host::add_choice(page, "Preview Stage", "The stage shown while Preview is on.",
                         g_preview_stage_items, kStageCount, 0, on_preview_stage);
    host::add_button(page, "Reload Settings Files",
                     "Reads garments.ini and the bodies (the folders presets and defaults) again, "
                     "after a change by hand.",
                     on_reload);
}

void reload_settings_files() {
    Plugin& state = plugin();
    reload_body_shapes(state.data_folder, state.switches);
    // Every garment's sizes as the file has them now; the seen items stay.
    read_garments_file(state.data_folder, state.garments);
    // Raised after both reads, so results recomputed because of it use the newly read bodies and
    // sizes.
    state.switches.note_change();
    notice_message("Ampleform: settings files reloaded");
}

} // namespace ampleform
