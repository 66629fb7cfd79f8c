/*
 * Walks the PE headers of the main module in memory to its import descriptors and collects the
 * slots whose contents match the wanted addresses. system_function supplies such addresses, and
 * write_import_slot replaces what a slot holds.
 */
#include "platform/import_slots.h"

#include <algorithm>
#include <atomic>
#include <windows.h>

namespace ampleform::platform {

std::vector<ImportSlot> main_module_imports_holding(std::initializer_list<std::uintptr_t> targets) {
    std::vector<ImportSlot> slots;
    auto* const base = reinterpret_cast<std::uint8_t*>(GetModuleHandleW(nullptr));
    if (base == nullptr)
        return slots;
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (directory.VirtualAddress == 0 || directory.Size == 0)
        return slots;
    // A descriptor without a name ends the list.
    for (auto* descriptor =
             reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
         descriptor->Name != 0; ++descriptor) {
        // FirstThunk leads to the table the loader filled with resolved addresses, so the
        // comparison is by address, not by name. A zero entry ends a library's table, which is why
        // a 0 among the targets matches nothing.
        for (auto* entry = reinterpret_cast<std::uintptr_t*>(base + descriptor->FirstThunk);
             *entry != 0; ++entry) {
            if (std::ranges::find(targets, *entry) != targets.end())
                slots.push_back(entry);
        }
    }
    return slots;
}

std::uintptr_t system_function(const wchar_t* library, const char* name) {
    // Finds only a library that is already loaded, and takes no reference to it.
    const HMODULE module = GetModuleHandleW(library);
    return module != nullptr ? reinterpret_cast<std::uintptr_t>(GetProcAddress(module, name)) : 0;
}

bool write_import_slot(ImportSlot slot, std::uintptr_t value) {
    DWORD old_protection = 0;
    if (!VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old_protection))
        return false;
    // Other threads read the entry at any moment: one 8-byte store.
    std::atomic_ref(*slot).store(value, std::memory_order_release);
    // The last argument has to point somewhere even though the value is no longer wanted:
    // VirtualProtect fails on null.
    VirtualProtect(slot, sizeof *slot, old_protection, &old_protection);
    return true;
}

} // namespace ampleform::platform
