// The library's exported entry points and its DLL entry point.
#include "base/host.h"
#include "base/shielded.h"
#include "core/startup.h"
#include "core/teardown.h"
#include "core/version.h"
#include "game/code_hook.h"
#include "game/fault_guard.h"
#include "persist/save_watch.h"

#include <algorithm>
#include <cstring>
#include <windows.h>

namespace {

using ampleform::PluginInfo;

// Copies text NUL-terminated into a field of capacity bytes, cut to fit.
template <std::size_t Capacity>
void put_text(char (&field)[Capacity], const char* text) {
    const std::size_t length = std::min(std::strlen(text), Capacity - 1);
    std::memcpy(field, text, length);
    field[length] = '\0';
}

} // namespace

extern "C" {

int kindler_addon_info(PluginInfo* info) {
    if (info == nullptr)
        return 0;
    info->api_version = 1;
    info->info_version = 1;
    put_text(info->id, "ampleform");
    put_text(info->name, "Ampleform");
    put_text(info->version, ampleform::kVersion);
    return 0;
}

int kindler_addon_init(const ampleform::HostApi* api) {
    return ampleform::shielded(ampleform::kNoDataFolder,
                               [api] { return ampleform::start_plugin(api); });
}

// Each step that must run does so shielded on its own: a throw in one
// (a failed allocation in the teardown) skips none of the others.
void kindler_addon_shutdown() {
    const std::uint32_t milliseconds =
        ampleform::shielded(0u, [] { return ampleform::teardown(); });
    ampleform::shielded([milliseconds] {
        ampleform::log_message("switched off in %lu ms", static_cast<unsigned long>(milliseconds));
    });
    // The host's table goes with the shut-down.
    ampleform::shielded([] { ampleform::host::detach(); });
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    // Before the host calls anything, so the saves the game reads while it
    // starts are seen.
    if (reason == DLL_PROCESS_ATTACH)
        ampleform::shielded([] { ampleform::install_save_watch(); });
    // At process exit (reserved not null) the game is going away with us:
    // nothing is left to give back.
    if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
        ampleform::note_library_unloading();
        ampleform::shielded([] { ampleform::host::detach(); });
        ampleform::shielded([] { ampleform::teardown(); });
        // Too late to pin this copy: the import entries must hold the system's
        // address again before its code is unmapped.
        ampleform::shielded([] { ampleform::remove_save_watch(); });
        // The guard's handler lives in this module's code: it goes with it.
        ampleform::shielded([] { ampleform::remove_fault_guard(); });
    }
    return TRUE;
}

} // extern "C"
