// The game's body setter, hooked so the plug-in's values go in as the game
// writes them, and the game's own values come back to the tick as reports.
#pragma once

#include "game/code_hook.h"
#include "peds/ped_record.h"

#include <cstdint>
#include <span>

namespace ampleform {

// The game's setter: body control block, control id, value, and a fourth
// argument passed on unchanged.
using SetterRoutine = std::uint64_t (*)(std::uintptr_t block, std::uint32_t id, float value,
                                        std::uint64_t fourth);

// Once per process on the first bound frame; logs which way bodies are held.
bool install_setter_hook();
bool setter_hook_in_place();
// What the plug-in's own setter calls go through: the stub while hooked.
SetterRoutine setter_routine();

// Marks the calling thread's setter calls as the plug-in's own while it
// lives: should one reach the hook, it goes through as it is.
class OwnSetterCall {
  public:
    OwnSetterCall();
    ~OwnSetterCall();
    OwnSetterCall(const OwnSetterCall&) = delete;
    OwnSetterCall& operator=(const OwnSetterCall&) = delete;
};

// Publishes the values held per block for the hook: the played record first,
// then the other followed peds. Nothing while Enabled is off.
void publish_body_table(bool enabled, std::span<const PedRecord* const> records);
// Learns the game's own values from its reported writes; records[0] is the
// played record, and true means its own values changed.
bool take_setter_reports(std::span<PedRecord* const> records);
// Whether the game wrote its own body onto a ped nobody follows, since last asked.
bool take_unfollowed_ped_written();

// Teardown: the hook passes the game's writes through from here on; the
// game's bytes go back unless another mod hooked the setter after us, and
// threads still inside are waited for.
HookRemoval remove_setter_hook();

} // namespace ampleform
