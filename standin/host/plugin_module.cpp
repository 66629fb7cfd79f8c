/*
 * Ties a DLL's handle to its three entry points: after load or unload returns, either all are set
 * or none is.
 */
#include "plugin_module.h"

namespace standin {
namespace {

template <typename Function>
bool resolve(HMODULE module, const char* name, Function& function) {
    function = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    return function != nullptr;
}

} // namespace

bool PluginModule::load(const std::wstring& path) {
    // Drops the module already held, even if the new path then fails to load.
    unload();
    module_ = LoadLibraryW(path.c_str());
    if (module_ == nullptr) {
        return false;
    }
    if (!resolve(module_, "kindler_addon_info", entry_points_.info) ||
        !resolve(module_, "kindler_addon_init", entry_points_.init) ||
        !resolve(module_, "kindler_addon_shutdown", entry_points_.shutdown)) {
        // Also clears entry points found before the missing one, which would point into the freed
        // DLL.
        unload();
        return false;
    }
    return true;
}

void PluginModule::unload() {
    if (module_ != nullptr) {
        FreeLibrary(module_);
    }
    module_ = nullptr;
    entry_points_ = {};
}

std::wstring beside_executable(const std::wstring& file_name) {
    std::wstring path(MAX_PATH, L'\0');
    DWORD length = 0;
    // A result equal to the buffer size means the path was cut off, so 260 characters grow to 520
    // and so on.
    while ((length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()))) ==
           path.size()) {
        path.resize(path.size() * 2);
    }
    path.resize(length);
    // Keeps the separator; without one, npos + 1 wraps to 0 and file_name is returned alone, as
    // when the call fails with length 0.
    return path.substr(0, path.find_last_of(L"\\/") + 1) + file_name;
}

} // namespace standin
