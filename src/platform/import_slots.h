// The process's main module's import address table: the 8-byte entries
// through which its calls into system libraries go, found by the address they
// hold and rewritten to send those calls elsewhere.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace ampleform::platform {

using ImportSlot = std::uintptr_t*;

// The main module's import entries that hold one of the addresses (0 stands
// for none); empty when the module has no import directory.
std::vector<ImportSlot> main_module_imports_holding(std::initializer_list<std::uintptr_t> targets);
// The address of name in the loaded system library; 0 when either is missing.
std::uintptr_t system_function(const wchar_t* library, const char* name);
// Writes an entry whatever its page's protection, which is put back after;
// false when the protection cannot be changed.
bool write_import_slot(ImportSlot slot, std::uintptr_t value);

} // namespace ampleform::platform
