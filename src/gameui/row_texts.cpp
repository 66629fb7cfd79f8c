/*
 * Swaps a character's row text in the game's table for another address and back. set_row_text
 * hands the table a Choice, whose choose gets the address now in the entry and returns the one to
 * store, remembering the game's own on the way. use_names must come first, since without a names
 * range every address counts as the game's.
 */
#include "gameui/row_texts.h"

#include "game/layout.h"

namespace ampleform {

// Remembers the text the entry holds as the game's, unless it is one of our
// names, and wants text or, with none, the game's text back.
class RowTexts::Choice final : public TextChoice {
  public:
    Choice(RowTexts& rows, Character character, std::uintptr_t text)
        : rows_(rows), game_text_(rows.game_text_[character]), text_(text) {}

    std::uintptr_t choose(std::uintptr_t current) override {
        if (!rows_.is_name(current))
            game_text_.store(current, std::memory_order_relaxed);
        const std::uintptr_t wanted =
            text_ != 0 ? text_ : game_text_.load(std::memory_order_relaxed);
        // wanted is 0 when the text is to go back but no game's text was seen yet; the entry then
        // keeps its address and set_row_text returns false.
        set_ = wanted != 0;
        return set_ ? wanted : current;
    }
    bool set() const { return set_; }

  private:
    const RowTexts& rows_;
    std::atomic<std::uintptr_t>& game_text_;
    std::uintptr_t text_;
    bool set_ = false;
};

void RowTexts::use_names(std::uintptr_t names, std::size_t size) {
    // The size is stored before the release store of the address, so is_name, which loads the
    // address with acquire, doesn't pair a new address with an older size.
    names_size_.store(size, std::memory_order_relaxed);
    names_.store(names, std::memory_order_release);
}

bool RowTexts::is_name(std::uintptr_t text) const {
    const std::uintptr_t names = names_.load(std::memory_order_acquire);
    return names != 0 && text >= names &&
           text - names < names_size_.load(std::memory_order_relaxed);
}

bool RowTexts::set_row_text(GameTextTable& table, Character character, std::uintptr_t text) {
    if (character == Character::none)
        return false;
    Choice choice(*this, character, text);
    return table.change_text(kRowTexts[character], choice) == TextChange::done && choice.set();
}

void RowTexts::note_row_named(Character character) {
    replaced_[character].store(true, std::memory_order_relaxed);
    rows_.fetch_add(1, std::memory_order_relaxed);
}

bool RowTexts::take_replaced(Character character) {
    return replaced_[character].exchange(false, std::memory_order_relaxed);
}

} // namespace ampleform
