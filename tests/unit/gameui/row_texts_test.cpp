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
        rows.use_names(reinterpret_cast<std::uintptr_t>(names.data()), names.size());
        table.set_game_text(kRowTexts[kJason], "Stocky");
        table.set_game_text(kRowTexts[kLucia], "Curvy");
    }
    std::uintptr_t name(int stage) const {
        return reinterpret_cast<std::uintptr_t>(names.data() + stage * kStageNameSize);
    }

    std::array<char, kNamesBufferSize> names;
    RowTexts rows;
    testing::FakeTextTable table;
};

TEST_F(RowTextsTest, AStageNameTakesTheRowAndTheGamesTextComesBack) {
    ASSERT_TRUE(rows.set_row_text(table, kLucia, name(9)));
    EXPECT_EQ(table.shown(kRowTexts[kLucia]), "High 2");
    EXPECT_EQ(table.shown(kRowTexts[kJason]), "Stocky");
    ASSERT_TRUE(rows.set_row_text(table, kLucia, name(10)));
    EXPECT_EQ(table.shown(kRowTexts[kLucia]), "High 3");
    ASSERT_TRUE(rows.set_row_text(table, kLucia, 0));
    EXPECT_EQ(table.shown(kRowTexts[kLucia]), "Curvy") << "not the name it held before";
    EXPECT_TRUE(rows.set_row_text(table, kLucia, 0)) << "given back twice";
    EXPECT_EQ(table.shown(kRowTexts[kLucia]), "Curvy");
}

// The game may change the text while the row shows a name, as a change of
// language does: that text is the one given back.
TEST_F(RowTextsTest, TheGamesLatestTextIsTheOneGivenBack) {
    ASSERT_TRUE(rows.set_row_text(table, kJason, name(4)));
    table.set_game_text(kRowTexts[kJason], "Trapu");
    ASSERT_TRUE(rows.set_row_text(table, kJason, name(4)));
    ASSERT_TRUE(rows.set_row_text(table, kJason, 0));
    EXPECT_EQ(table.shown(kRowTexts[kJason]), "Trapu");
}

TEST_F(RowTextsTest, WhatCantBeChangedOrGivenBackIsLeftAsItIs) {
    // An entry that shows one of our names when first seen: no text of the
    // game's to give back, and the name is never taken for one.
    table.entries[kRowTexts[kLucia]].text = name(2);
    EXPECT_FALSE(rows.set_row_text(table, kLucia, 0));
    EXPECT_TRUE(rows.set_row_text(table, kLucia, name(3)));
    EXPECT_FALSE(rows.set_row_text(table, kLucia, 0));
    EXPECT_EQ(table.shown(kRowTexts[kLucia]), "Medium 3");

    table.entries[kRowTexts[kJason]].games = false;
    EXPECT_FALSE(rows.set_row_text(table, kJason, name(3)));
    table.entries[kRowTexts[kJason]].games = true;
    table.faults = true;
    EXPECT_FALSE(rows.set_row_text(table, kJason, name(3)));
    table.faults = false;
    EXPECT_EQ(table.shown(kRowTexts[kJason]), "Stocky");
    EXPECT_FALSE(rows.set_row_text(table, kNoCharacter, name(3)));
    EXPECT_FALSE(rows.set_row_text(table, 2, name(3)));
}

TEST_F(RowTextsTest, TheMarksOfNamedRowsAreTakenOnce) {
    EXPECT_EQ(rows.rows_named(), 0u);
    rows.note_row_named(kLucia);
    rows.note_row_named(kLucia);
    EXPECT_EQ(rows.rows_named(), 2u);
    EXPECT_FALSE(rows.take_replaced(kJason));
    EXPECT_TRUE(rows.take_replaced(kLucia));
    EXPECT_FALSE(rows.take_replaced(kLucia));
}

} // namespace
} // namespace ampleform
