// The game's text table as the portable tests have it: entries by hash, each
// the game's or not, holding a pointer to a text; a switch that makes every
// call fault, and a count of the entries changed.
#pragma once

#include "gameui/fitness_names.h"
#include "gameui/game_text_table.h"

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ampleform::testing {

class FakeTextTable final : public GameTextTable {
  public:
    struct Entry {
        std::uintptr_t text = 0;
        bool games = true;
    };

    // The game's own text for hash from now on.
    void set_game_text(std::uint32_t hash, const std::string& text) {
        texts_.push_back(std::make_unique<std::string>(text));
        entries[hash].text = reinterpret_cast<std::uintptr_t>(texts_.back()->c_str());
    }
    std::string shown(std::uint32_t hash) const {
        const auto found = entries.find(hash);
        return found != entries.end() && found->second.text != 0
                   ? reinterpret_cast<const char*>(found->second.text)
                   : "";
    }

    TextChange change_text(std::uint32_t hash, TextChoice& choice) override {
        if (faults)
            return TextChange::faulted;
        const auto found = entries.find(hash);
        if (found == entries.end() || !found->second.games || found->second.text == 0)
            return TextChange::no_entry;
        const std::uintptr_t wanted = choice.choose(found->second.text);
        if (wanted != found->second.text) {
            found->second.text = wanted;
            ++changes;
        }
        return TextChange::done;
    }
    void read_text(std::uintptr_t address, std::span<char> out) override {
        std::strncpy(out.data(), reinterpret_cast<const char*>(address), out.size() - 1);
        out[out.size() - 1] = '\0';
    }

    std::map<std::uint32_t, Entry> entries;
    bool faults = false;
    int changes = 0;

  private:
    std::vector<std::unique_ptr<std::string>> texts_;
};

// Blocks kept for the test's life, or none while out of memory.
class TestBlocks final : public KeptBlocks {
  public:
    char* make(std::size_t size) override {
        if (out_of_memory)
            return nullptr;
        blocks_.push_back(std::make_unique<char[]>(size));
        return blocks_.back().get();
    }
    std::size_t made() const { return blocks_.size(); }

    bool out_of_memory = false;

  private:
    std::vector<std::unique_ptr<char[]>> blocks_;
};

} // namespace ampleform::testing
