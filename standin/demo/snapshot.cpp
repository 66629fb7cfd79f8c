/*
 * Captures the log, notices, drawn pages, files, body values and calls at one moment, and words
 * the differences between two such captures. take_snapshot reads everything into plain text and
 * bytes, so a capture can be compared after the host and the game have moved on. changes_between
 * treats the log, notices, setter calls and natives as lists that only grow and reports their
 * tail, while pages, rows, files and body values are matched by name or id and compared. The
 * earlier capture has to be passed first, or additions and removals swap.
 */
#include "snapshot.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <utility>

namespace standin::demo {
namespace {

namespace fs = std::filesystem;

// The buffer the host's menu gives a text row when it draws it.
constexpr std::uint32_t kTextCapacity = 256;

std::string in_quotes(std::string_view text) {
    return '"' + std::string(text) + '"';
}

// A link whose target is not among the pages still gets a readable name, made of the page's id.
std::string title_of(const std::vector<Page>& pages, ampleform::PageId id) {
    const auto page = std::ranges::find(pages, id, &Page::id);
    return page != pages.end() ? page->title : "page " + std::to_string(id);
}

// A slider shows its value in the format the plug-in gave for it.
template <typename Value>
std::string formatted(const std::string& format, Value value) {
    char text[64];
    // The format has to hold one conversion that fits the value: an integer one for int sliders, a
    // floating one for float sliders, whose value is promoted to double. Text past 63 characters
    // is cut off.
    std::snprintf(text, sizeof text, format.c_str(), value);
    return text;
}

// A draw that ended without a terminator or wrote past its capacity is still quoted, but marked,
// so it shows up as a change in the step that caused it.
std::string drawn_text(Host& host, const std::string& page, const Row& row) {
    const auto drawn = host.draw_text(page, row.label, kTextCapacity);
    if (!drawn) {
        return "(cannot be drawn)";
    }
    if (!drawn->terminated || drawn->overrun) {
        return in_quotes(drawn->text) + " (not kept within its buffer)";
    }
    return in_quotes(drawn->text);
}

std::string shown_value(Host& host, const std::string& page, const Row& row) {
    switch (row.kind) {
    case RowKind::text_row:
        // Drawing a row is the user looking at its page: only the main and
        // Tools pages are looked at, since drawing a Body Shapes page opens
        // its editor and shows the body at Max.
        return page == "Ampleform" || page == "Ampleform Tools" ? drawn_text(host, page, row)
                                                                : "(drawn while its page is open)";
    case RowKind::toggle:
        return row.value != 0 ? "on" : "off";
    case RowKind::choice:
        // The index is checked before use because the row's value may lie outside its items. It
        // counts from 0 and is printed from 1: value 0 of three items reads "(item 1 of 3)".
        if (row.value >= 0 && static_cast<std::size_t>(row.value) < row.items.size()) {
            return in_quotes(row.items[row.value]) + " (item " + std::to_string(row.value + 1) +
                   " of " + std::to_string(row.items.size()) + ")";
        }
        return "item index " + std::to_string(row.value);
    case RowKind::int_slider:
        return formatted(row.format, row.value);
    case RowKind::float_slider:
        return formatted(row.format, row.value_float);
    case RowKind::button:
        return "button";
    case RowKind::page_link:
        return "opens " + in_quotes(title_of(host.pages(), row.target));
    case RowKind::heading:
        return "heading";
    }
    // Reached only by a kind that none of the cases handles.
    return {};
}

std::vector<ShownPage> draw_pages(Host& host) {
    std::vector<ShownPage> pages;
    for (const Page& page : host.pages()) {
        ShownPage& shown = pages.emplace_back(ShownPage{page.title, {}});
        for (const Row& row : host.rows_of(page.title)) {
            std::string value = shown_value(host, page.title, row);
            if (!row.enabled) {
                // The mark is part of the shown text, so a row that becomes usable or unusable
                // counts as changed even when its value stays the same.
                value += " (not usable)";
            }
            shown.rows.push_back({row.label, std::move(value)});
        }
    }
    return pages;
}

std::string bytes_of(const fs::path& file) {
    // Binary mode keeps CR LF as it is on disk, which the line end comparison relies on. A file
    // that cannot be opened reads as empty.
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::map<std::string, std::string> files_in(const fs::path& folder) {
    std::map<std::string, std::string> files;
    // The iterator throws when the folder does not exist, so the data folder has to be there
    // before the first snapshot.
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            // Keys are relative to the folder and use forward slashes on each platform, so the
            // printed names do not depend on where the folder lies.
            files[entry.path().lexically_relative(folder).generic_string()] =
                bytes_of(entry.path());
        }
    }
    return files;
}

template <typename Item, typename Key>
const Item* find_by(const std::vector<Item>& items, const std::string& key, Key Item::*field) {
    // Returns the first match, as a pointer into items that holds only while the vector is left
    // unchanged.
    const auto found = std::ranges::find(items, key, field);
    return found != items.end() ? &*found : nullptr;
}

// The row of that label among the rows, counting rows of the same label (a
// heading and the row under it may share one) by their order.
const ShownRow* same_row(const std::vector<ShownRow>& rows, const std::vector<ShownRow>& in,
                         std::size_t index) {
    const std::string& label = in[index].label;
    // With two rows labelled "Hips", the second has one earlier namesake, so the search below
    // passes over the first "Hips" in rows and returns the second.
    const auto earlier = std::count_if(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(index),
                                       [&](const ShownRow& row) { return row.label == label; });
    std::ptrdiff_t seen = 0;
    for (const ShownRow& row : rows) {
        // seen goes up only on a matching label, since && skips the right side otherwise.
        if (row.label == label && seen++ == earlier) {
            return &row;
        }
    }
    return nullptr;
}

// The first pass finds added and changed rows, the second those that are gone. Rows that merely
// swap places are not reported if their labels differ. Namesakes pair up by order: if rows A = 1
// and A = 2 become a single A = 2, the output is "A: 1 -> 2" and then "A gone".
void add_row_changes(const ShownPage& before, const ShownPage& after,
                     std::vector<std::string>& changes) {
    const std::string where = "row     " + after.title + " / ";
    for (std::size_t i = 0; i < after.rows.size(); ++i) {
        const ShownRow& row = after.rows[i];
        const ShownRow* old = same_row(before.rows, after.rows, i);
        if (old == nullptr) {
            changes.push_back(where + row.label + " added: " + row.shown);
        } else if (old->shown != row.shown) {
            changes.push_back(where + row.label + ": " + old->shown + " -> " + row.shown);
        }
    }
    for (std::size_t i = 0; i < before.rows.size(); ++i) {
        if (same_row(after.rows, before.rows, i) == nullptr) {
            changes.push_back(where + before.rows[i].label + " gone");
        }
    }
}

void add_page_changes(const Snapshot& before, const Snapshot& after,
                      std::vector<std::string>& changes) {
    // When all pages vanish at once, a single line with their number stands in for one line per
    // page.
    if (after.pages.empty() && !before.pages.empty()) {
        changes.push_back("page    every page gone (" + std::to_string(before.pages.size()) + ")");
        return;
    }
    for (const ShownPage& page : after.pages) {
        // Pages are matched by title, so a renamed page is reported as one added and one gone,
        // without its rows.
        const ShownPage* old = find_by(before.pages, page.title, &ShownPage::title);
        if (old == nullptr) {
            changes.push_back("page    " + in_quotes(page.title) + " added, " +
                              std::to_string(page.rows.size()) + " rows");
        } else {
            add_row_changes(*old, page, changes);
        }
    }
    for (const ShownPage& page : before.pages) {
        if (find_by(after.pages, page.title, &ShownPage::title) == nullptr) {
            changes.push_back("page    " + in_quotes(page.title) + " gone");
        }
    }
}

void add_line_changes(const std::string& file, const std::string& before, const std::string& after,
                      std::vector<std::string>& changes) {
    const std::vector<FileLine> old_lines = file_lines(before);
    const std::vector<FileLine> new_lines = file_lines(after);
    const std::size_t already = changes.size();
    for (std::size_t i = 0; i < std::max(old_lines.size(), new_lines.size()); ++i) {
        const std::string line = "file    " + file + " line " + std::to_string(i + 1);
        if (i >= old_lines.size()) {
            changes.push_back(line + " added: " + in_quotes(new_lines[i].text));
        } else if (i >= new_lines.size()) {
            changes.push_back(line + " gone: " + in_quotes(old_lines[i].text));
        } else if (old_lines[i].text != new_lines[i].text) {
            changes.push_back(line + ": " + in_quotes(old_lines[i].text) + " -> " +
                              in_quotes(new_lines[i].text));
        }
    }
    // The caller comes here only when the bytes differ. If no line text differed, the difference
    // must be in the line ends.
    if (changes.size() == already) {
        changes.push_back("file    " + file + " rewritten: same lines, other line ends");
    }
}

void add_file_changes(const Snapshot& before, const Snapshot& after,
                      std::vector<std::string>& changes) {
    for (const auto& [file, bytes] : after.files) {
        const auto old = before.files.find(file);
        if (old == before.files.end()) {
            // A new file is reported by its size alone; its lines are compared only from the next
            // change on.
            changes.push_back("file    " + file + " written, " + std::to_string(bytes.size()) +
                              " bytes");
        } else if (old->second != bytes) {
            add_line_changes(file, old->second, bytes, changes);
        }
    }
    for (const auto& [file, bytes] : before.files) {
        if (!after.files.contains(file)) {
            changes.push_back("file    " + file + " gone");
        }
    }
}

// The entries from index already on.
void add_new_entries(std::size_t already, const std::vector<std::string>& entries,
                     const std::string& lead, std::vector<std::string>& changes) {
    // If the list has not grown past already, nothing is added.
    for (std::size_t i = already; i < entries.size(); ++i) {
        changes.push_back(lead + entries[i]);
    }
}

std::string native_name(std::uint64_t hash) {
    static const std::map<std::uint64_t, const char*> kNames = {
        {kPlayedPedNative, "played ped"},         {kPedExistsNative, "ped exists"},
        {kModelHashNative, "model hash"},         {kCharacterHandleNative, "character handle"},
        {kCharacterPedNative, "character's ped"}, {kGameTimeNative, "game time"}};
    char text[24];
    // Sixteen digits with leading zeros keep the hashes the same width; a hash that is not in the
    // table is shown by its number alone.
    std::snprintf(text, sizeof text, "0x%016llX", static_cast<unsigned long long>(hash));
    const auto name = kNames.find(hash);
    return name != kNames.end() ? text + std::string(" (") + name->second + ')' : text;
}

// Who made a call into the setter: the plug-in, from the thread it runs on, or
// the game from one of its call sites, straight or through the plug-in's hook
// (which calls on from its own code).
std::string setter_caller(const Game& game, const SetterCall& call) {
    if (!call.on_game_thread) {
        return "by the plug-in";
    }
    // The subtraction is unsigned and wraps for a caller below the image, which is why the next
    // test also compares the addresses themselves. An offset inside the image is printed in hex,
    // so a call from 0x1A0 bytes in reads "game+1A0".
    const std::uint64_t offset = call.caller - game.address(0);
    if (call.caller < game.address(0) || offset >= kImageSize) {
        return "on the game's threads, through the setter hook";
    }
    char text[80];
    std::snprintf(text, sizeof text, "on the game's threads, from game+%llX%s",
                  static_cast<unsigned long long>(offset),
                  offset == kOwnValuesCallSite      ? " (the bodies' own values)"
                  : offset == kMuscleValuesCallSite ? " (muscle values)"
                                                    : "");
    return text;
}

// The entries from index already on, each once in the order it first came,
// with how often it came.
std::vector<std::pair<std::string, int>> counted(std::size_t already,
                                                 const std::vector<std::string>& entries) {
    std::vector<std::pair<std::string, int>> counts;
    for (std::size_t i = already; i < entries.size(); ++i) {
        // A linear search over a vector keeps the order of first arrival, which a map would lose.
        // Entries A, B, A give A twice and B once; with already at 1 they give B once and A once.
        const auto known =
            std::ranges::find(counts, entries[i], &std::pair<std::string, int>::first);
        if (known != counts.end()) {
            ++known->second;
        } else {
            counts.emplace_back(entries[i], 1);
        }
    }
    return counts;
}

std::string times(int count) {
    return std::to_string(count) + (count == 1 ? " time" : " times");
}

void add_body_changes(const BodyValues& before, const BodyValues& after,
                      std::vector<std::string>& changes) {
    for (const std::uint32_t id : shown_controls()) {
        const std::string old_value = value_text(before, id);
        const std::string new_value = value_text(after, id);
        // The rounded texts are compared, not the floats, so a drift that does not show in three
        // decimals is not reported. A control that appears or disappears reads as a change from or
        // to "none".
        if (old_value != new_value) {
            changes.push_back("body    " + control_name(id) + ": " + old_value + " -> " +
                              new_value);
        }
    }
}

} // namespace

Snapshot take_snapshot(Host& host, const fs::path& data_folder, const Game& game, PedId played) {
    // Calls are gathered before the pages are drawn, so any that drawing causes are counted in the
    // next snapshot.
    std::vector<std::string> natives;
    for (const NativeCall& call : game.native_calls()) {
        natives.push_back(native_name(call.hash));
    }
    std::vector<std::string> setter_callers;
    for (const SetterCall& call : game.setter_calls()) {
        setter_callers.push_back(setter_caller(game, call));
    }
    // Braced values are evaluated left to right: the log and notices are taken before draw_pages
    // runs, the files and body after it. A log entry written by drawing therefore appears in the
    // next comparison, but a file written by it already in this one.
    return {host.log_texts(),      host.notices(),         draw_pages(host),
            files_in(data_folder), body_now(game, played), std::move(setter_callers),
            std::move(natives)};
}

std::vector<std::string> changes_between(const Snapshot& before, const Snapshot& after) {
    std::vector<std::string> changes;
    // The size of the earlier list is the index of the first new entry.
    add_new_entries(before.log.size(), after.log, "log     ", changes);
    add_new_entries(before.notices.size(), after.notices, "notice  ", changes);
    add_page_changes(before, after, changes);
    add_file_changes(before, after, changes);
    add_body_changes(before.body, after.body, changes);
    for (const auto& [caller, count] :
         counted(before.setter_callers.size(), after.setter_callers)) {
        changes.push_back("setter  called " + times(count) + ' ' + caller);
    }
    for (const auto& [native, count] : counted(before.natives_run.size(), after.natives_run)) {
        changes.push_back("native  " + native + ", run " + times(count));
    }
    return changes;
}

// The texts are views into bytes, so the caller's buffer must outlive the result. "a\r\nb" gives a
// with "CR LF" and b with "". A line feed at the very end adds no empty line after it, and empty
// input gives no lines.
std::vector<FileLine> file_lines(std::string_view bytes) {
    std::vector<FileLine> lines;
    while (!bytes.empty()) {
        const std::size_t feed = bytes.find('\n');
        if (feed == std::string_view::npos) {
            lines.push_back({bytes, ""});
            break;
        }
        // feed > 0 keeps the look back from reading before the start when a line is empty.
        const bool carriage_return = feed > 0 && bytes[feed - 1] == '\r';
        lines.push_back(
            {bytes.substr(0, carriage_return ? feed - 1 : feed), carriage_return ? "CR LF" : "LF"});
        bytes.remove_prefix(feed + 1);
    }
    return lines;
}

} // namespace standin::demo
