/*
 * Checks how RowTexts swaps a character's row text for a stage name and later gives the game's own
 * text back. A row is set by the address of a name inside the names buffer, and address 0 asks for
 * the game's text. FakeTextTable plays the game's table: it can change a text, refuse an entry or
 * fault, and the tests read back what it shows. The last test covers the separate count and marks
 * of named rows.
 */
#include "fake_text_table.h"
#include "game/layout.h"
#include "gameui/row_texts.h"
#include "gameui/stage_texts.h"

#include <array>
#include <gtest/gtest.h>

namespace ampleform {
namespace {

class RowTextsTest : public ::testing::Test {
  protected:
    RowTextsTest() {
        fill_names_buffer(names);
        // The addresses that name() returns lie inside this same range, so the buffer registered
        // here and the one name() reads must stay the same storage.
        rows.use_names(reinterpret_cast<std::uintptr_t>(names.data()), names.size());
        table.set_game_text(kRowTexts[Character::jason], "Stocky");
        table.set_game_text(kRowTexts[Character::lucia], "Curvy");
    }
    std::uintptr_t name(int stage) const {
        return reinterpret_cast<std::uintptr_t>(names.data() + stage * kStageNameSize);
    }

    std::array<char, kNamesBufferSize> names;
    RowTexts rows;
    testing::FakeTextTable table;
};

TEST_F(RowTextsTest, AStageNameTakesTheRowAndTheGamesTextComesBack) {
    ASSERT_TRUE(rows.set_row_text(table, Character::lucia, name(9)));
    EXPECT_EQ(table.shown(kRowTexts[Character::lucia]), "High 2");
    EXPECT_EQ(table.shown(kRowTexts[Character::jason]), "Stocky");
    ASSERT_TRUE(rows.set_row_text(table, Character::lucia, name(10)));
    EXPECT_EQ(table.shown(kRowTexts[Character::lucia]), "High 3");
    // Two names were shown in turn, yet what returns is the text from before the first: showing
    // High 3 over High 2 must not save High 2.
    ASSERT_TRUE(rows.set_row_text(table, Character::lucia, 0));
    EXPECT_EQ(table.shown(kRowTexts[Character::lucia]), "Curvy") << "not the name it held before";
    EXPECT_TRUE(rows.set_row_text(table, Character::lucia, 0)) << "given back twice";
    EXPECT_EQ(table.shown(kRowTexts[Character::lucia]), "Curvy");
}

// The game may change the text while the row shows a name, as a change of
// language does: that text is the one given back.
TEST_F(RowTextsTest, TheGamesLatestTextIsTheOneGivenBack) {
    ASSERT_TRUE(rows.set_row_text(table, Character::jason, name(4)));
    table.set_game_text(kRowTexts[Character::jason], "Trapu");
    // Setting the same name again is the step at which rows meets "Trapu" in the entry and keeps
    // it for the 0 that follows.
    ASSERT_TRUE(rows.set_row_text(table, Character::jason, name(4)));
    ASSERT_TRUE(rows.set_row_text(table, Character::jason, 0));
    EXPECT_EQ(table.shown(kRowTexts[Character::jason]), "Trapu");
}

TEST_F(RowTextsTest, WhatCantBeChangedOrGivenBackIsLeftAsItIs) {
    // An entry that shows one of our names when first seen: no text of the
    // game's to give back, and the name is never taken for one.
    table.entries[kRowTexts[Character::lucia]].text = name(2);
    EXPECT_FALSE(rows.set_row_text(table, Character::lucia, 0));
    // A name can still replace a name here; giving back stays impossible, since no text of the
    // game's was seen.
    EXPECT_TRUE(rows.set_row_text(table, Character::lucia, name(3)));
    EXPECT_FALSE(rows.set_row_text(table, Character::lucia, 0));
    EXPECT_EQ(table.shown(kRowTexts[Character::lucia]), "Medium 3");

    table.entries[kRowTexts[Character::jason]].games = false;
    EXPECT_FALSE(rows.set_row_text(table, Character::jason, name(3)));
    table.entries[kRowTexts[Character::jason]].games = true;
    table.faults = true;
    EXPECT_FALSE(rows.set_row_text(table, Character::jason, name(3)));
    table.faults = false;
    EXPECT_EQ(table.shown(kRowTexts[Character::jason]), "Stocky");
    EXPECT_FALSE(rows.set_row_text(table, Character::none, name(3)));
}

TEST_F(RowTextsTest, TheMarksOfNamedRowsAreTakenOnce) {
    EXPECT_EQ(rows.rows_named(), 0u);
    rows.note_row_named(Character::lucia);
    rows.note_row_named(Character::lucia);
    EXPECT_EQ(rows.rows_named(), 2u);
    // The count adds up both notes for lucia, while her mark is a single flag that the first take
    // clears.
    EXPECT_FALSE(rows.take_replaced(Character::jason));
    EXPECT_TRUE(rows.take_replaced(Character::lucia));
    EXPECT_FALSE(rows.take_replaced(Character::lucia));
}

} // namespace
} // namespace ampleform
