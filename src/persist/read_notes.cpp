/*
 * Gathers what readers say about a file's lines and turns it into sorted notes. key_line stores
 * each key with its latest line and value, and the readers then mark keys through taken, about,
 * number or given_again. key_line has to come first, because marks for a key not held are dropped.
 * notes() adds a note for each key still unmarked.
 */
#include "persist/read_notes.h"

#include <algorithm>

namespace ampleform {
namespace {

// A line as the notes show it: long model names and values are cut.
constexpr std::size_t kLongestShown = 80;
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

std::string shown(std::string_view text) {
    if (text.size() <= kLongestShown)
        return std::string(text);
    // Room is left for the dots: 80 bytes are shown whole, while 81 become the first 77 and "...".
    std::string cut(text.substr(0, kLongestShown - 3));
    cut += "...";
    return cut;
}

std::string shown_line(std::string_view key, std::string_view value) {
    std::string line(key);
    line += '=';
    line += value;
    return shown(line);
}

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// Why a key no reader takes may look right and still not be one.
std::string_view why_not_known(std::string_view key, int line) {
    if (line == 1 && key.starts_with(kUtf8Mark))
        return " (the file starts with a UTF-8 mark: save it without one)";
    if (!key.empty() && (is_blank(key.front()) || is_blank(key.back())))
        return " (a space or tab is part of the key)";
    return "";
}

} // namespace

void ReadNotes::key_line(std::string_view key, std::string_view value, int line) {
    // One search serves both as the lookup and as the place to insert, and a key string is built
    // only for a new key.
    const auto held = keys_.lower_bound(key);
    if (held == keys_.end() || held->first != key) {
        keys_.emplace_hint(held, std::string(key), KeyLine{line, std::string(value)});
        return;
    }
    if (line <= held->second.line)
        return; // the same file read again
    // Built before the held line is overwritten: the note belongs to the earlier line and shows
    // its value.
    notes_.insert({held->second.line, shown_line(key, held->second.value) +
                                          ": given again on line " + std::to_string(line) +
                                          ", which wins"});
    held->second.line = line;
    held->second.value = value;
}

void ReadNotes::line_without_equals(std::string_view text, int line) {
    notes_.insert({line, shown(text) + ": no \"=\", skipped"});
}

void ReadNotes::taken(std::string_view key) {
    if (const auto held = keys_.find(key); held != keys_.end())
        held->second.taken = true;
}

void ReadNotes::about(std::string_view key, std::string_view what) {
    const auto held = keys_.find(key);
    if (held == keys_.end())
        return;
    // Marked as taken even when the reader skipped the line, so that notes() does not also call
    // the key unknown.
    held->second.taken = true;
    std::string text = shown_line(key, held->second.value);
    text += ": ";
    text += what;
    notes_.insert({held->second.line, std::move(text)});
}

void ReadNotes::number(std::string_view key, NumberFit fit, bool brought_into_range,
                       std::string_view taken_as) {
    std::string what;
    if (fit == NumberFit::none)
        what = "not a number";
    else if (fit == NumberFit::text_after)
        what = "text after the number";
    // Both faults can meet: "text after the number, out of range, taken as 5".
    if (brought_into_range)
        what += what.empty() ? "out of range" : ", out of range";
    if (what.empty()) {
        taken(key);
        return;
    }
    what += ", taken as ";
    what += taken_as;
    about(key, what);
}

void ReadNotes::given_again(std::string_view key, std::string_view taken_key,
                            std::string_view what) {
    // Both keys must be held: this lookup covers the winning one, and about covers the other.
    const auto taken = keys_.find(taken_key);
    if (taken == keys_.end())
        return;
    about(key, std::string(what) + " is given again on line " + std::to_string(taken->second.line) +
                   ", which wins");
}

void ReadNotes::about_file(std::string_view what) {
    notes_.insert({0, std::string(what)});
}

// The notes held are in order already and differ from each other and from
// the skipped keys' (each names its own key), so the two are merged, not
// gathered in a set.
std::vector<ReadNote> ReadNotes::notes() const {
    std::vector<ReadNote> all(notes_.begin(), notes_.end());
    const std::size_t held = all.size();
    for (const auto& [key, line] : keys_)
        if (!line.taken)
            all.push_back({line.line, shown_line(key, line.value) +
                                          ": not a key the plug-in reads from this file, skipped" +
                                          std::string(why_not_known(key, line.line))});
    // Taken only after the last push_back, which may move the vector's storage and invalidate
    // earlier iterators.
    const auto skipped = all.begin() + static_cast<std::ptrdiff_t>(held);
    // keys_ runs in key order, not line order, so this part must be sorted before the merge.
    std::sort(skipped, all.end());
    std::inplace_merge(all.begin(), skipped, all.end());
    return all;
}

} // namespace ampleform
