/*
 * Walks a loaded module's import directory in memory and gives out pointers straight into its
 * address table, so what a caller reads or writes there is the address the module's own calls go
 * through. imports_of does the search, write_import changes one entry it found, and
 * create_file_imports runs the search on the executable and returns the values instead of the
 * entries.
 */
#include "import_table.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace standin {
namespace {

bool same_library(const char* name, std::string_view library) {
    const std::string_view text(name);
    // tolower is undefined for negative arguments, so a char above 127 has to pass through
    // unsigned char first.
    return std::ranges::equal(text, library, [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) ==
               std::tolower(static_cast<unsigned char>(b));
    });
}

} // namespace

std::vector<ImportEntry> imports_of(HMODULE module, std::string_view library,
                                    std::string_view function) {
    std::vector<ImportEntry> entries;
    auto* const base = reinterpret_cast<std::uint8_t*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    // Without an import directory the address is 0, and going on would read the module's own
    // header as descriptors.
    if (directory.VirtualAddress == 0)
        return entries;
    // A descriptor without a name ends the array. The walk goes on after a match, so a library
    // listed twice gives the entries of both descriptors.
    for (auto* descriptor =
             reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
         descriptor->Name != 0; ++descriptor) {
        if (!same_library(reinterpret_cast<const char*>(base + descriptor->Name), library))
            continue;
        // The names stay in the lookup table; the address table holds what the loader put there.
        const auto* names =
            reinterpret_cast<const IMAGE_THUNK_DATA64*>(base + descriptor->OriginalFirstThunk);
        auto* addresses = reinterpret_cast<std::uintptr_t*>(base + descriptor->FirstThunk);
        // Both tables run in parallel: the name at index i belongs to the address at index i. A
        // zero name entry ends them.
        for (std::size_t i = 0; names[i].u1.AddressOfData != 0; ++i) {
            // An import by ordinal holds a number where the others hold the offset of a name, so
            // it must be skipped before that offset is followed.
            if (IMAGE_SNAP_BY_ORDINAL64(names[i].u1.Ordinal))
                continue;
            const auto* by_name =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names[i].u1.AddressOfData);
            if (function == reinterpret_cast<const char*>(by_name->Name))
                entries.push_back(&addresses[i]);
        }
    }
    return entries;
}

void write_import(ImportEntry entry, std::uintptr_t value) {
    DWORD protection = 0;
    if (!VirtualProtect(entry, sizeof *entry, PAGE_READWRITE, &protection))
        throw std::runtime_error("an import entry cannot be made writable");
    *reinterpret_cast<volatile std::uintptr_t*>(entry) = value;
    // The last argument may not be null, or the call fails and the page stays writable; the old
    // value is no longer needed, so its variable serves.
    VirtualProtect(entry, sizeof *entry, protection, &protection);
}

std::vector<std::uintptr_t> create_file_imports() {
    std::vector<std::uintptr_t> values;
    for (const ImportEntry entry :
         imports_of(GetModuleHandleW(nullptr), "kernel32.dll", "CreateFileW"))
        values.push_back(*entry);
    return values;
}

} // namespace standin
