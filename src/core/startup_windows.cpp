/*
 * Brings the plug-in up in one pass: attach the host table, fetch the data folder, read the files,
 * build the pages, register the callbacks, then set started and begin the save watch. The steps
 * pass data through the shared Plugin, so their order matters: the files are found through the
 * folder, and the rows need the page ids. Both error returns come before any page or callback is
 * registered. A save watch that cannot be installed is only logged, and start-up still succeeds.
 */
#include "core/startup.h"

#include "base/host.h"
#include "base/shielded.h"
#include "clothes/clothes_page.h"
#include "clothes/garments_file.h"
#include "core/frame_tick.h"
#include "core/main_page.h"
#include "core/plugin.h"
#include "core/state_store.h"
#include "core/tools_page.h"
#include "core/version.h"
#include "persist/save_slots.h"
#include "persist/save_watch.h"
#include "shapes/bodies.h"
#include "shapes/body_shapes_page.h"

namespace ampleform {
namespace {

constexpr unsigned kDataFolderCapacity = 512;
constexpr int kSwitchOffEvent = 5;

// The host's event kind 5 takes the plug-in's changes off the screen.
void on_switch_off_event(void*) {
    shielded([] {
        plugin().switches.enabled.store(false);
        plugin().stages.set_preview(false);
    });
}

bool take_data_folder(std::string& folder) {
    char buffer[kDataFolderCapacity] = {};
    if (!host::get_data_folder(buffer, kDataFolderCapacity))
        return false;
    buffer[kDataFolderCapacity - 1] = '\0'; // a host that fills the buffer still ends here
    folder = buffer;
    return true;
}

// The DLL entry point hooked the imports already, unless it could not: then
// this is a second try.
void start_save_watch(bool hooked_at_load) {
    if (install_save_watch())
        log_message("save watch: %d import(s) of CreateFileW in the layer hooked%s",
                    hooked_import_count(), hooked_at_load ? " since the plugin was loaded" : "");
    else
        log_message("save watch: CreateFileW import not found: stages are not kept per save");
}

} // namespace

int start_plugin(const HostApi* api) {
    // The null test comes first because size is read through the pointer. A table larger than the
    // minimum is accepted, a smaller one refused.
    if (api == nullptr || api->size < kMinHostApiSize)
        return kHostTableTooSmall;
    host::attach(api);

    Plugin& state = plugin();
    if (!take_data_folder(state.data_folder))
        return kNoDataFolder;

    load_bodies(state.data_folder, state.switches);
    load_stage_state(state.stages, state.data_folder);
    state.stages.fill_reference_bodies();
    load_save_slots(state.stages, state.data_folder);
    read_garments_file(state.data_folder, state.garments);

    state.pages.main = host::create_page("Ampleform");
    state.pages.tools = host::create_page("Ampleform Tools");
    add_main_state_and_switch_rows();
    build_body_shapes_pages(state.pages.main, state.stages, state.switches, state.data_folder);
    add_clothes_fit_now_row();
    add_clothes_page(state.pages.main, state.garments, state.switches);
    add_tools_link();
    build_tools_page();

    host::add_event_callback(kSwitchOffEvent, on_switch_off_event);
    host::add_frame_callback(on_frame);
    // Read before start_save_watch, which may install hooks itself; afterwards a positive count
    // would no longer tell whether they were in place earlier.
    const bool hooked_at_load = hooked_import_count() > 0;
    state.started.store(true);
    start_save_watch(hooked_at_load);

    log_message("Ampleform %s started (data: %s)", kVersion, state.data_folder.c_str());
    return kStarted;
}

} // namespace ampleform
