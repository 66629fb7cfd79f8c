/*
 * Checks two blocks of fixed-size texts: the stage names, and a game line repeated per stage with
 * the level word ~3~ replaced by that stage's name. Blocks start filled with '#', so a missing
 * terminator or a stray write shows up, and entry_text reads one stage's entry out of a block.
 */
#include "gameui/stage_texts.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace ampleform {
namespace {

std::string entry_text(const char* block, std::size_t entry_size, int stage) {
    const char* entry = block + stage * entry_size;
    // The terminator has to lie within the entry itself: a string built from an unended entry
    // would read on past it.
    EXPECT_NE(std::memchr(entry, '\0', entry_size), nullptr) << "stage " << stage << " unended";
    return entry;
}

TEST(NamesBuffer, HoldsEachStageNameInItsEntry) {
    std::array<char, kNamesBufferSize> names;
    names.fill('#');
    fill_names_buffer(names);
    for (int stage = 0; stage < kStageCount; ++stage)
        EXPECT_EQ(entry_text(names.data(), kStageNameSize, stage), stage_name(stage));
}

struct LineCase {
    const char* game_line;
    int stage;
    std::string line;
};

TEST(FitnessTexts, TheStageTakesThePlaceOfTheFirstLevelWord) {
    // 250 letters leave room for five more: "Chubby 2" is cut to "Chubb", while "Low" leaves two
    // for the text after the word.
    const std::string long_start(250, 'a');
    const std::string long_line = long_start + "~3~ end";
    const LineCase cases[] = {
        {"Body Fat: ~3~", 5, "Body Fat: Chubby 2"},
        {"~3~", 13, "Max"},
        {"~3~ now, ~3~ later", 8, "High 1 now, ~3~ later"},
        {"~~3~~", 0, "~Low~"},
        {"Body Fat: ~3~%s%d", 1, "Body Fat: Medium 1%s%d"},
        // Cut at 255 characters.
        {long_line.c_str(), 5, long_start + "Chubb"},
        {long_line.c_str(), 0, long_start + "Low e"},
    };
    for (const LineCase& c : cases) {
        std::array<char, kFitnessTextsSize> texts;
        texts.fill('#');
        ASSERT_TRUE(build_fitness_texts(c.game_line, texts)) << c.game_line;
        EXPECT_EQ(entry_text(texts.data(), kFitnessTextSize, c.stage), c.line);
    }
}

TEST(FitnessTexts, ALineWithoutTheLevelWordLeavesTheTextsAlone) {
    for (const char* line : {"", "~3", "Body Fat: High", "~ 3~", "3~"}) {
        std::array<char, kFitnessTextsSize> texts;
        texts.fill('#');
        EXPECT_FALSE(build_fitness_texts(line, texts)) << line;
        // Finding each '#' still in place shows that a refused line changed no byte.
        EXPECT_EQ(std::count(texts.begin(), texts.end(), '#'), kFitnessTextsSize) << line;
    }
}

} // namespace
} // namespace ampleform
