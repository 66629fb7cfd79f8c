/*
 * Finds its module by the address of its own function and pins it, so later FreeLibrary calls
 * cannot unmap it.
 */
#include "platform/module_pin.h"

#include <windows.h>

namespace ampleform::platform {

void pin_this_module() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCWSTR>(&pin_this_module), &module);
}

} // namespace ampleform::platform
