// The Fitness app's names over a fuzzed run of the game: each record of the
// input is either a new body line of the game's (any bytes, as another
// language or a broken text file gives) or a step with a stage, some of them
// stages that don't exist. Whatever happens, the entry holds either the
// game's own line or one of the stage lines made from it, every stage line is
// the game's line with the stage in place of its first ~3~, and giving back
// leaves the entry on the game's line as it is now.
#include "game/layout.h"
#include "gameui/fitness_names.h"
#include "unit/gameui/fake_text_table.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using ampleform::kFitnessBodyLineText;
using ampleform::kFitnessTextSize;

// What a stage line made from line holds, as the game would show it.
std::string stage_line(const std::string& line, int stage) {
    const std::size_t place = line.find(ampleform::kLevelPlaceholder);
    std::string made =
        line.substr(0, place) + ampleform::stage_name(stage) + line.substr(place + 3);
    return made.substr(0, kFitnessTextSize - 1);
}

void check(bool holds) {
    if (!holds)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ampleform::testing::FakeTextTable table;
    ampleform::testing::TestBlocks blocks;
    ampleform::FitnessNames names;
    std::string game_line = "Body Fat: ~3~";
    table.set_game_text(kFitnessBodyLineText, game_line);
    bool on = true;
    std::size_t at = 0;
    while (at < size && on) {
        const std::uint8_t record = data[at++];
        if (record & 0x80) {
            // A new line of the game's, up to the next NUL or the input's end.
            const std::size_t end = std::min<std::size_t>(size, at + (record & 0x7F) * 4);
            const char* from = reinterpret_cast<const char*>(data + at);
            game_line.assign(from, strnlen(from, end - at));
            at = end;
            table.set_game_text(kFitnessBodyLineText, game_line);
            continue;
        }
        const int stage = static_cast<int>(record % 16) - 1;
        on = names.step(table, blocks, stage);
        const std::string shown = table.shown(kFitnessBodyLineText);
        // The game's copy is cut at 255 characters before lines are made of it.
        const std::string seen = game_line.substr(0, kFitnessTextSize - 1);
        const bool may_show_stage = on && stage >= 0 && stage < ampleform::kStageCount &&
                                    seen.find(ampleform::kLevelPlaceholder) != std::string::npos;
        check(shown == (may_show_stage ? stage_line(seen, stage) : game_line));
    }
    if (names.game_line_seen()) {
        check(names.give_back(table));
        check(table.shown(kFitnessBodyLineText) == game_line);
    }
    return 0;
}
