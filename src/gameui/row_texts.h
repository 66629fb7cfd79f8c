// The pause menu's Body Fat row: each character's row text of the game,
// pointed at the stage's name while the menu shows it, and back at the text
// the game had there once the menu has been left alone for a while. The row
// hook changes them on a game thread, the tick and the teardown give them
// back.
#pragma once

#include "base/character.h"
#include "gameui/game_text_table.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace ampleform {

class RowTexts {
  public:
    // The names buffer the entries are pointed into: a text in it is never
    // taken for the game's.
    void use_names(std::uintptr_t names, std::size_t size);

    // Points the character's row text at text, or with 0 back at the game's
    // text seen there before. False when the entry isn't the game's or holds
    // no text, when no game's text was seen, or when a game call faulted.
    bool set_row_text(GameTextTable& table, Character character, std::uintptr_t text);

    // A row now shows the character's stage.
    void note_row_named(Character character);
    // Whether the character's row text was replaced since it was last given
    // back; clears the mark.
    bool take_replaced(Character character);
    // Rows named so far.
    std::uint32_t rows_named() const { return rows_.load(std::memory_order_relaxed); }

  private:
    class Choice;

    bool is_name(std::uintptr_t text) const;

    std::atomic<std::uintptr_t> names_{0};
    std::atomic<std::size_t> names_size_{0};
    PerCharacter<std::atomic<std::uintptr_t>> game_text_;
    PerCharacter<std::atomic<bool>> replaced_;
    std::atomic<std::uint32_t> rows_{0};
};

} // namespace ampleform
