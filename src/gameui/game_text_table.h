// The game's text entries as the plug-in changes them: each found by its
// text hash through the game's own lookup and changed only while the game's
// own text lock is held. The pause menu's Body Fat row and the Fitness app's
// body line both go through it.
#pragma once

#include <cstdint>
#include <span>

namespace ampleform {

// Says which text an entry is to hold, from the one it holds.
class TextChoice {
  public:
    // current is never 0; returning it leaves the entry as it is.
    virtual std::uintptr_t choose(std::uintptr_t current) = 0;

  protected:
    ~TextChoice() = default;
};

enum class TextChange {
    // The entry was the game's and held a text: the choice was asked, and the
    // entry holds what it chose.
    done,
    // No entry of the game's for the hash, or one without a text: nothing
    // was asked or changed.
    no_entry,
    // Taking or leaving the lock, the lookup, or the write faulted.
    faulted,
};

class GameTextTable {
  public:
    virtual TextChange change_text(std::uint32_t hash, TextChoice& choice) = 0;
    // The text at address, cut to out.size() - 1 characters; empty when it
    // can't be read. For a choice to read the text its entry holds while the
    // lock keeps it in place.
    virtual void read_text(std::uintptr_t address, std::span<char> out) = 0;

  protected:
    ~GameTextTable() = default;
};

} // namespace ampleform
