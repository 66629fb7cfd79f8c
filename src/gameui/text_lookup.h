// The game's text lookup and text lock, which have no fixed place in the
// image: found once per process by their code, then used by the Fitness app
// names on the tick's thread and by the pause menu's row hook on game threads.
// The plug-in has one lookup for the process (the free functions below); a
// TextLookup of its own serves where a fresh search is wanted, as in tests.
#pragma once

#include "gameui/game_text_table.h"

#include <atomic>
#include <cstdint>
#include <span>

namespace ampleform {

enum class TextLookupState { not_tried, failed, found };

class TextLookup final : public GameTextTable {
  public:
    constexpr TextLookup() = default;
    TextLookup(const TextLookup&) = delete;
    TextLookup& operator=(const TextLookup&) = delete;

    // The search in the bound game's image, run once; later calls give its
    // result. Logs "Fitness app names: the game's text lookup wasn't found
    // (text at game+%llX): names stay the game's" when it fails.
    bool find();
    TextLookupState state() const { return state_.load(std::memory_order_acquire); }
    // After a game text routine faulted or a line the names can't go into:
    // the texts stay the game's until the game is restarted.
    void switch_off() { state_.store(TextLookupState::failed, std::memory_order_release); }
    // Whether the routines were found, even if switched off since: what the
    // plug-in changed can still be given back.
    bool was_found() const { return found_.load(std::memory_order_acquire); }

    // The game's texts through the routines found; only once found. Takes
    // no lock of ours and allocates nothing: safe in a hook body.
    TextChange change_text(std::uint32_t hash, TextChoice& choice) override;
    void read_text(std::uintptr_t address, std::span<char> out) override;

  private:
    struct Routines {
        std::uintptr_t lock_object = 0;
        std::uintptr_t lock_enter = 0;
        std::uintptr_t lock_leave = 0;
        std::uintptr_t lookup = 0;
        std::uintptr_t owner_mark = 0;
    };

    TextChange change_locked(std::uint32_t hash, TextChoice& choice) const;

    // Written once by the search before the state says found.
    Routines routines_;
    std::atomic<TextLookupState> state_{TextLookupState::not_tried};
    std::atomic<bool> found_{false};
};

// The process's lookup.
TextLookup& text_lookup();

inline TextLookupState text_lookup_state() {
    return text_lookup().state();
}
inline GameTextTable& game_texts() {
    return text_lookup();
}

} // namespace ampleform
