// Another mod's hook over a routine, written the way hook libraries write
// theirs: a 5-byte relative jump over the routine's first whole instructions
// to a relay near the routine, which jumps on to the mod's detour, and a
// trampoline through which the detour runs the routine as it was: the
// displaced instructions, then on behind them. An indirect jump through rip
// among them (as a hook written before this one begins with) is relocated to
// read the same address it read in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace standin {

class ModHook {
  public:
    // displaced: the length of the whole instructions the jump covers, at
    // least 5: either one jmp [rip + displacement] of 6 bytes, or
    // instructions that don't refer to where they are (a routine's pushes and
    // stack setup). No thread may be inside them meanwhile.
    ModHook(std::uintptr_t routine, std::size_t displaced, const void* detour);
    // Removes the hook if it is still in, then frees the relay and trampoline.
    ~ModHook();
    ModHook(const ModHook&) = delete;
    ModHook& operator=(const ModHook&) = delete;

    // What the detour calls to run the routine as it was before the hook.
    std::uintptr_t trampoline() const;
    // Puts the displaced bytes back, as the mod does when it unhooks.
    void remove();

  private:
    std::uintptr_t routine_;
    std::vector<std::uint8_t> displaced_;
    std::uint8_t* block_ = nullptr; // relay, then trampoline
    bool in_ = false;
};

} // namespace standin
