// Whether the running game is build 1.0.2.1, decided once, and where its image
// lies. The plug-in has one binding for the process (the free functions below);
// a GameBinding of its own serves where a fresh one is wanted, as in tests.
#pragma once

#include "game/offsets.h"

#include <atomic>
#include <cstdint>

namespace ampleform {

// Binding is tried once per process: not tried until the first frame, then
// failed or bound for good.
enum class BindState { not_tried = 0, failed = -1, bound = 1 };

class GameBinding {
  public:
    constexpr GameBinding() = default;
    GameBinding(const GameBinding&) = delete;
    GameBinding& operator=(const GameBinding&) = delete;

    // The first call checks the image the bridge names and logs "bound to game
    // image %llX" or "off: %s"; later calls only report. True while bound and
    // no game call has faulted. Runs on the frame tick's thread only.
    bool bind();
    BindState state() const { return state_.load(std::memory_order_acquire); }
    std::uintptr_t base() const { return base_.load(std::memory_order_acquire); }
    std::uintptr_t address(GameOffset offset) const { return base() + offset; }
    // Why binding failed; empty while it has not.
    const char* off_reason() const { return off_reason_.load(std::memory_order_acquire); }

    // Raised when a guarded call into game code faulted; never cleared.
    bool fault_flag() const { return fault_.load(std::memory_order_acquire); }
    void set_fault_flag() { fault_.store(true, std::memory_order_release); }

  private:
    std::atomic<BindState> state_{BindState::not_tried};
    std::atomic<std::uintptr_t> base_{0};
    std::atomic<const char*> off_reason_{""};
    std::atomic<bool> fault_{false};
};

// The process's binding.
GameBinding& game_binding();

inline bool bind_game_image() {
    return game_binding().bind();
}
inline BindState bind_state() {
    return game_binding().state();
}
inline std::uintptr_t game_base() {
    return game_binding().base();
}
inline std::uintptr_t game_address(GameOffset offset) {
    return game_binding().address(offset);
}
inline bool fault_flag() {
    return game_binding().fault_flag();
}
inline void set_fault_flag() {
    game_binding().set_fault_flag();
}
inline const char* off_reason() {
    return game_binding().off_reason();
}

} // namespace ampleform
