// Keeping the module that holds the plug-in's code mapped for the rest of the
// process, so a game thread still inside it never runs into freed memory.
#pragma once

namespace ampleform::platform {

void pin_this_module();

} // namespace ampleform::platform
