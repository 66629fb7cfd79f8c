// What the plug-in's file readers do with the lines they cannot take as
// written: a line without "=", a key given twice, a key no reader takes, a
// number that does not convert or is brought into range. ampleform-tool's
// check has the readers fill one per file; the plug-in reads with none.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace ampleform {

// How much of a value's text a number conversion takes.
enum class NumberFit {
    whole,      // all of it, white space around it aside
    text_after, // a number, then text it stops at
    none,       // no number at all: it reads as 0
};

struct ReadNote {
    int line = 0; // 0: about the file as a whole
    std::string text;
    auto operator<=>(const ReadNote&) const = default;
};

class ReadNotes {
  public:
    // The settings reader, for each key=value line in turn (numbered from 1).
    // A file read again into the same notes (once for each character) adds nothing.
    void key_line(std::string_view key, std::string_view value, int line);
    void line_without_equals(std::string_view text, int line);

    // A file reader took the key's line as written.
    void taken(std::string_view key);
    // A file reader took the key's line, or skipped it, doing what is said.
    void about(std::string_view key, std::string_view what);
    // A number: how much of its text converted, whether it was brought into
    // its range, and the value taken (as the reader prints it). Nothing more
    // than taken when both are as written.
    void number(std::string_view key, NumberFit fit, bool brought_into_range,
                std::string_view taken_as);
    // Two lines whose keys differ that give the same thing (what), of which
    // the reader takes the line of taken_key.
    void given_again(std::string_view key, std::string_view taken_key, std::string_view what);
    // About the file as a whole.
    void about_file(std::string_view what);

    // Every note in line order, with one for each key=value line that no
    // reader took.
    std::vector<ReadNote> notes() const;

  private:
    struct KeyLine {
        int line = 0;
        std::string value;
        bool taken = false;
    };
    std::map<std::string, KeyLine, std::less<>> keys_;
    std::set<ReadNote> notes_;
};

// For a reader that opens several files: the notes of each, by its name in
// the data folder ("presets\lucia_14.ini"). An empty function: no notes.
using NotesOfFile = std::function<ReadNotes*(const std::string& name)>;

inline ReadNotes* notes_for(const NotesOfFile& notes_of, const std::string& name) {
    return notes_of ? notes_of(name) : nullptr;
}

} // namespace ampleform
