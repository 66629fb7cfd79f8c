// A loaded module's import address table as the loader filled it: the
// entries through which the module calls a function it imports by name, and
// writing one whatever its page's protection.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>
#include <windows.h>

namespace standin {

using ImportEntry = std::uintptr_t*;

// The module's entries for function, imported by name from library (its name
// compared without regard to case).
std::vector<ImportEntry> imports_of(HMODULE module, std::string_view library,
                                    std::string_view function);
void write_import(ImportEntry entry, std::uintptr_t value);

// What the executable's entries for kernel32's CreateFileW hold now: the
// imports the game opens its saves through.
std::vector<std::uintptr_t> create_file_imports();

} // namespace standin
