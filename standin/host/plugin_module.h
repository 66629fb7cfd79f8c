// A plug-in DLL loaded the way Kindler loads one: LoadLibraryW, so its DLL
// entry point runs, and its three entry points found by name.
#pragma once

#include "base/host_api.h"

#include <string>
#include <windows.h>

namespace standin {

struct PluginEntryPoints {
    int (*info)(ampleform::PluginInfo* record) = nullptr;
    int (*init)(const ampleform::HostApi* table) = nullptr;
    void (*shutdown)() = nullptr;
};

class PluginModule {
  public:
    PluginModule() = default;
    ~PluginModule() { unload(); }
    PluginModule(const PluginModule&) = delete;
    PluginModule& operator=(const PluginModule&) = delete;

    // False when the file does not load or lacks an entry point (it is then
    // unloaded again).
    bool load(const std::wstring& path);
    // FreeLibrary; the DLL's entry point sees an unload.
    void unload();

    bool loaded() const { return module_ != nullptr; }
    HMODULE handle() const { return module_; }
    const PluginEntryPoints& entry_points() const { return entry_points_; }

  private:
    HMODULE module_ = nullptr;
    PluginEntryPoints entry_points_;
};

// path of a file in the folder of the running executable, where the tests find
// the plug-in and the stand-in's DLLs.
std::wstring beside_executable(const std::wstring& file_name);

} // namespace standin
