// A routine of the stand-in game that isn't as build 1.0.2.1 has it while the
// object lives: one byte of another build, or another mod's hook over its
// first instructions, whose detour passes every call on to the routine.
#pragma once

#include "game.h"
#include "mod_hook.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace ampleform::testing {

// Another mod's hook whose detour runs the routine as it was; one at a time.
class PassingModHook {
  public:
    PassingModHook(std::uintptr_t routine, std::size_t displaced)
        : hook_(routine, displaced, reinterpret_cast<const void*>(&detour)) {
        trampoline_ = hook_.trampoline();
    }
    // The mod unhooks: its displaced bytes go back.
    void remove() { hook_.remove(); }

  private:
    using Routine = std::uint64_t (*)(std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t);
    static std::uint64_t detour(std::uint64_t a, std::uint64_t b, std::uint64_t c,
                                std::uint64_t d) {
        return reinterpret_cast<Routine>(trampoline_)(a, b, c, d);
    }

    inline static std::uintptr_t trampoline_ = 0;
    standin::ModHook hook_;
};

// How a routine is spoiled: changed_byte counts from its start; with 0,
// another mod hooks its first displaced bytes instead.
struct Spoiling {
    std::size_t changed_byte = 0;
    std::size_t displaced = 0;
};

class SpoiledRoutine {
  public:
    SpoiledRoutine(standin::Game& game, std::uint64_t routine, Spoiling spoiling) : game_(game) {
        if (spoiling.changed_byte != 0)
            game.change_site_byte(routine + spoiling.changed_byte);
        else
            hook_ = std::make_unique<PassingModHook>(game.address(routine), spoiling.displaced);
    }
    ~SpoiledRoutine() {
        hook_.reset();
        game_.restore_sites();
    }
    SpoiledRoutine(const SpoiledRoutine&) = delete;
    SpoiledRoutine& operator=(const SpoiledRoutine&) = delete;

  private:
    standin::Game& game_;
    std::unique_ptr<PassingModHook> hook_;
};

} // namespace ampleform::testing
