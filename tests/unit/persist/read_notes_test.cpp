/*
 * Feeds ReadNotes the lines of a key=value file and compares the notes it gathers, each a line
 * number with a text. A line is reported with key_line first; a later call such as taken, number
 * or about then tells what became of its key, and a key that gets no such call ends up noted as
 * skipped.
 */
#include "persist/read_notes.h"

#include <gtest/gtest.h>

namespace ampleform {
namespace {

std::vector<ReadNote> notes_of(const ReadNotes& notes) {
    return notes.notes();
}

TEST(ReadNotes, KeyGivenTwiceIsNotedAtTheLineThatLoses) {
    ReadNotes notes;
    notes.key_line("jason.extra", "1", 2);
    notes.key_line("jason.extra", "4", 7);
    notes.taken("jason.extra");
    // The file read again, as for the other character, notes nothing more.
    notes.key_line("jason.extra", "1", 2);
    notes.key_line("jason.extra", "4", 7);
    EXPECT_EQ(notes_of(notes),
              (std::vector<ReadNote>{{2, "jason.extra=1: given again on line 7, which wins"}}));
}

TEST(ReadNotes, LinesNoReaderTakesAreSkipped) {
    ReadNotes notes;
    // The three bytes of the mark are part of the key, so it differs from jason.extra. The last
    // hex escape ends at the j; a key starting with a hex digit would be drawn into it.
    notes.key_line("\xEF\xBB\xBFjason.extra", "2", 1);
    notes.key_line("jason.extr", "3", 2);
    notes.key_line(" lucia.extra", "1", 3);
    notes.key_line("lucia.extra", "1", 4);
    notes.line_without_equals("lucia.muscle 2", 5);
    notes.taken("lucia.extra");
    EXPECT_EQ(notes_of(notes),
              (std::vector<ReadNote>{
                  {1, "\xEF\xBB\xBFjason.extra=2: not a key the plug-in reads from this file, "
                      "skipped (the file starts with a UTF-8 mark: save it without one)"},
                  {2, "jason.extr=3: not a key the plug-in reads from this file, skipped"},
                  {3, " lucia.extra=1: not a key the plug-in reads from this file, skipped (a "
                      "space or tab is part of the key)"},
                  {5, "lucia.muscle 2: no \"=\", skipped"},
              }));
}

TEST(ReadNotes, NumberSaysWhatBecameOfItsText) {
    struct Case {
        NumberFit fit;
        bool brought_into_range;
        const char* note; // empty: taken as written
    };
    const Case cases[] = {
        {NumberFit::whole, false, ""},
        {NumberFit::whole, true, "k=v: out of range, taken as 9"},
        {NumberFit::none, false, "k=v: not a number, taken as 9"},
        {NumberFit::text_after, false, "k=v: text after the number, taken as 9"},
        {NumberFit::text_after, true, "k=v: text after the number, out of range, taken as 9"},
    };
    for (const Case& c : cases) {
        ReadNotes notes;
        notes.key_line("k", "v", 4);
        notes.number("k", c.fit, c.brought_into_range, "9");
        // An empty note stands for no note at all, not for a note with an empty text.
        const std::vector<ReadNote> expected =
            *c.note == '\0' ? std::vector<ReadNote>{} : std::vector<ReadNote>{{4, c.note}};
        EXPECT_EQ(notes_of(notes), expected) << c.note;
    }
}

TEST(ReadNotes, LongLinesAreCutAndFileNotesComeFirst) {
    ReadNotes notes;
    notes.key_line("item.0000001A", std::string(100, 'm'), 3);
    notes.about("item.0000001A", "kept");
    notes.about_file("cannot be opened");
    const std::vector<ReadNote> all = notes_of(notes);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0], (ReadNote{0, "cannot be opened"}));
    // The key and its equals sign take 14 characters, 63 of the value follow, and the three dots
    // bring the quoted line to 80.
    EXPECT_EQ(all[1].text, "item.0000001A=" + std::string(63, 'm') + "...: kept");
}

} // namespace
} // namespace ampleform
