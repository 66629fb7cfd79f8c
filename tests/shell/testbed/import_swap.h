// Points this executable's import of one system function at a replacement for
// the life of the object: the way a test steps in between the code under test
// (linked into the test program) and the system.
#pragma once

#include <cstdint>
#include <cstring>
#include <windows.h>

namespace ampleform::testing {

class ImportSwap {
  public:
    // Only this executable's own import table is changed, so calls through other modules' imports
    // are not redirected. If the import isn't found nothing is stored, and a test has to ask
    // found() before relying on the replacement.
    ImportSwap(const char* dll, const char* function, void* replacement) {
        slot_ = find_slot(dll, function);
        if (slot_ != nullptr) {
            original_ = *slot_;
            store(replacement);
        }
    }
    ~ImportSwap() {
        if (slot_ != nullptr)
            store(original_);
    }
    ImportSwap(const ImportSwap&) = delete;
    ImportSwap& operator=(const ImportSwap&) = delete;

    bool found() const { return slot_ != nullptr; }
    void* original() const { return original_; }

  private:
    static void** find_slot(const char* dll, const char* function) {
        auto* image = reinterpret_cast<std::uint8_t*>(GetModuleHandleW(nullptr));
        const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image);
        const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(image + dos->e_lfanew);
        const IMAGE_DATA_DIRECTORY& imports =
            nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
        if (imports.VirtualAddress == 0)
            return nullptr;
        // The list ends with a descriptor whose Name is 0. A matching DLL without the function
        // doesn't end the search, as it may be listed again.
        for (auto* entry =
                 reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(image + imports.VirtualAddress);
             entry->Name != 0; ++entry) {
            if (lstrcmpiA(reinterpret_cast<const char*>(image + entry->Name), dll) != 0)
                continue;
            // Two parallel tables: the names stay as linked, while the loader has filled the slots
            // with addresses. A match at names[3] therefore means the pointer to swap is slots[3].
            const auto* names =
                reinterpret_cast<const IMAGE_THUNK_DATA64*>(image + entry->OriginalFirstThunk);
            auto** slots = reinterpret_cast<void**>(image + entry->FirstThunk);
            for (std::size_t i = 0; names[i].u1.AddressOfData != 0; ++i) {
                // An import by ordinal has no name; its value would be taken for an offset into
                // the image.
                if (IMAGE_SNAP_BY_ORDINAL64(names[i].u1.Ordinal))
                    continue;
                const auto* name = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(
                    image + names[i].u1.AddressOfData);
                if (std::strcmp(reinterpret_cast<const char*>(name->Name), function) == 0)
                    return &slots[i];
            }
        }
        return nullptr;
    }

    void store(void* value) {
        DWORD previous = 0;
        // The import table may be read-only once the program is loaded, and a plain write would
        // fault.
        VirtualProtect(slot_, sizeof *slot_, PAGE_READWRITE, &previous);
        *slot_ = value;
        // VirtualProtect fails without a place for the old protection, so previous is passed
        // again.
        VirtualProtect(slot_, sizeof *slot_, previous, &previous);
    }

    void** slot_ = nullptr;
    void* original_ = nullptr;
};

} // namespace ampleform::testing
