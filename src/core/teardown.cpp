#include "core/teardown.h"

#include "core/plugin.h"
#include "core/state_store.h"
#include "platform/system.h"

namespace ampleform {

std::uint32_t teardown() {
    Plugin& state = plugin();
    if (!state.started)
        return 0;
    state.started = false;
    const std::uint64_t began = platform::tick_count_ms();

    if (state.stages.dirty)
        save_stage_state(state.stages, state.data_folder);

    return static_cast<std::uint32_t>(platform::tick_count_ms() - began);
}

} // namespace ampleform
