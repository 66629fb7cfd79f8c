/*
 * Redirects the main module's CreateFileW import entries to a gate in front of save_watch_hook,
 * which makes the real call and then queues each successful open of a save-slot file. Whichever
 * thread opens the file adds the event; save_slot_step takes the list under the same lock and
 * hands the batch to the tracker. The install creates that lock, so it has to come before the
 * first step, as does load_save_slots.
 */
#include "persist/save_watch.h"

#include "game/code_hook.h"
#include "persist/save_event_list.h"
#include "persist/save_file_open.h"
#include "persist/save_slots.h"
#include "platform/critical_section.h"
#include "platform/import_slots.h"
#include "platform/last_error.h"
#include "platform/system.h"

#include <atomic>
#include <vector>
#include <windows.h>

namespace ampleform {
namespace {

using CreateFileRoutine = HANDLE(WINAPI*)(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD,
                                          DWORD, HANDLE);

struct SaveWatch {
    platform::CriticalSection lock;
    SaveEventList events; // guarded by lock
    std::vector<platform::ImportSlot> hooked;
    // What the hooked entries held; kept after removal for threads still on their way.
    std::atomic<CreateFileRoutine> previous{nullptr};
    // CreateFileW takes three of its seven arguments on the stack.
    HookUse use{"a file call is still inside the save hook", 3};
};

constinit SaveWatch g_watch;

void note_file_open(LPCWSTR path, DWORD access, DWORD disposition) {
    const std::optional<SaveFileOpen> open = save_file_open(path, access, disposition);
    if (!open)
        return;
    const platform::CriticalSectionLock locked(g_watch.lock);
    g_watch.events.add({open->read, open->slot, platform::tick_count_ms()});
}

// Reached through the watch's gate.
HANDLE WINAPI save_watch_hook(LPCWSTR path, DWORD access, DWORD share,
                              LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                              HANDLE template_file) {
    const HANDLE file = g_watch.previous.load(std::memory_order_acquire)(
        path, access, share, security, disposition, flags, template_file);
    // Failed opens are not noted, so a probe for a missing save never counts as a read.
    if (path != nullptr && file != INVALID_HANDLE_VALUE) {
        // The caller reads the last error CreateFileW left.
        const platform::LastErrorKept last_error;
        note_file_open(path, access, disposition);
    }
    return file;
}

} // namespace

bool install_save_watch() {
    SaveWatch& watch = g_watch;
    if (!watch.hooked.empty())
        return true;
    // The lock has to exist before an entry leads to the hook, as the very next file call may take
    // it.
    watch.lock.create();
    const std::uintptr_t kernel32 = platform::system_function(L"kernel32.dll", "CreateFileW");
    if (kernel32 == 0)
        return false;
    const std::uintptr_t kernelbase = platform::system_function(L"kernelbase.dll", "CreateFileW");
    const std::vector<platform::ImportSlot> slots =
        platform::main_module_imports_holding({kernel32, kernelbase});
    if (slots.empty())
        return false;
    // One address serves every entry, both for the hook's call and for the removal. A later
    // install keeps it, since late threads may still load it.
    if (watch.previous.load() == nullptr)
        watch.previous.store(reinterpret_cast<CreateFileRoutine>(*slots.front()),
                             std::memory_order_release);
    const std::uintptr_t gate =
        watch.use.open(reinterpret_cast<std::uintptr_t>(&save_watch_hook),
                       reinterpret_cast<std::uintptr_t>(watch.previous.load()));
    if (gate == 0)
        return false;
    // Only entries really changed are recorded: if one of three writes fails, two are hooked, and
    // removal restores just those two.
    for (platform::ImportSlot slot : slots)
        if (platform::write_import_slot(slot, gate))
            watch.hooked.push_back(slot);
    return !watch.hooked.empty();
}

HookRemoval remove_save_watch() {
    SaveWatch& watch = g_watch;
    // A watch removed before (by the teardown, then again at unload) has
    // been waited for already.
    if (watch.hooked.empty())
        return {};
    watch.use.close();
    const auto previous = reinterpret_cast<std::uintptr_t>(watch.previous.load());
    for (platform::ImportSlot slot : watch.hooked)
        platform::write_import_slot(slot, previous);
    watch.hooked.clear();
    // The wait comes after the entries are restored, so no new calls arrive through them
    // meanwhile.
    return watch.use.drain();
}

int hooked_import_count() {
    return static_cast<int>(g_watch.hooked.size());
}

bool save_watch_active() {
    return g_watch.lock.exists();
}

void save_slot_step(double clock) {
    SaveEventList::Batch batch;
    {
        // Held only while the list is taken: the tracker's step may write saves.ini, and threads
        // opening save files need not wait for that.
        const platform::CriticalSectionLock locked(g_watch.lock);
        batch = g_watch.events.take();
    }
    save_slot_tracker().step(batch.view(), platform::tick_count_ms(), clock);
}

} // namespace ampleform
