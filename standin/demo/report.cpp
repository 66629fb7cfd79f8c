/*
 * Writes the demo's closing sections and its body tables as plain text to the stream passed in.
 * Each public printer puts out a title, then its entries, then a blank line, so sections can
 * follow one another in any order. Where columns must line up, a first pass measures the labels
 * and a second prints them. No data is kept between calls; only the stream's formatting flags
 * carry over.
 */
#include "report.h"

#include <algorithm>
#include <cstring>
#include <iomanip>

namespace standin::demo {
namespace {

void print_title(std::string_view title, std::ostream& out) {
    out << "== " << title << " ==\n";
}

// A field of the info record up to its NUL, or all of it when it has none.
template <std::size_t Size>
std::string_view field_text(const char (&field)[Size]) {
    // The length is bounded by the array size, so a field filled to its last byte is not read past
    // its end.
    return {field, strnlen(field, Size)};
}

std::size_t widest_label(const ShownPage& page) {
    std::size_t width = 0;
    for (const ShownRow& row : page.rows) {
        width = std::max(width, row.label.size());
    }
    return width;
}

// Items separated by commas, on indented lines of at most 80 characters.
void print_wrapped(const std::vector<std::string>& items, std::ostream& out) {
    constexpr std::size_t kLineWidth = 80;
    const std::string indent = "   "; // and the space before each item
    std::string line = indent;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // The comma is joined on before measuring, so it counts towards the line width.
        const std::string item = i + 1 < items.size() ? items[i] + ',' : items[i];
        // The first condition keeps an item wider than the limit from leaving a blank line before
        // it. The added 1 is the separating space: after 60 characters an item of 19 still fits,
        // at exactly 80, while one of 20 starts a new line.
        if (line.size() > indent.size() && line.size() + 1 + item.size() > kLineWidth) {
            out << line << '\n';
            line = indent;
        }
        line += ' ' + item;
    }
    out << line << '\n';
}

} // namespace

void print_identity(const ampleform::PluginInfo& info, std::ostream& out) {
    print_title("Identity, from kindler_addon_info", out);
    out << "    identifier  " << field_text(info.id) << '\n'
        << "    name        " << field_text(info.name) << '\n'
        << "    version     " << field_text(info.version) << '\n'
        << "    fields at offsets 4 and 8: " << info.api_version << ", " << info.info_version
        << "\n\n";
}

void print_entries(std::string_view title, const std::vector<std::string>& entries,
                   std::ostream& out) {
    print_title(title, out);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        out << std::setw(6) << i + 1 << "  " << entries[i] << '\n';
    }
    if (entries.empty()) {
        out << "    (none)\n";
    }
    out << '\n';
}

void print_pages(const std::vector<ShownPage>& pages, std::ostream& out) {
    print_title("Pages, as the host drew them before the shutdown", out);
    std::vector<std::string> empty_pages;
    for (const ShownPage& page : pages) {
        if (page.rows.empty()) {
            // Pages without rows are gathered here and listed together after the others.
            empty_pages.push_back('"' + page.title + '"');
            continue;
        }
        out << page.title << '\n';
        const std::size_t width = widest_label(page);
        for (const ShownRow& row : page.rows) {
            // The subtraction cannot wrap below zero, because width is the longest label on this
            // same page. With a longest label of 9, a label of 3 gets 8 spaces.
            out << "    " << row.label << std::string(width - row.label.size() + 2, ' ')
                << row.shown << '\n';
        }
    }
    if (!empty_pages.empty()) {
        out << "No rows yet on:\n";
        print_wrapped(empty_pages, out);
    }
    out << '\n';
}

void print_text_file(const std::string& name, const std::map<std::string, std::string>& files,
                     std::ostream& out) {
    print_title(name + ", as the plug-in left it in its data folder", out);
    const auto file = files.find(name);
    if (file == files.end()) {
        out << "    (not there)\n\n";
        return;
    }
    const std::vector<FileLine> lines = file_lines(file->second);
    // One line with another ending, or a last line with none, makes this false, and then each
    // line's ending is printed beside it.
    const bool all_crlf =
        std::ranges::all_of(lines, [](const FileLine& line) { return line.end == "CR LF"; });
    out << "    " << lines.size() << " lines, " << file->second.size() << " bytes"
        << (all_crlf ? ", every line ending in CR LF" : "") << '\n';
    for (const FileLine& line : lines) {
        out << "    | " << line.text;
        if (!all_crlf) {
            out << "    <- " << (line.end.empty() ? "no line end" : line.end);
        }
        out << '\n';
    }
    out << '\n';
}

void print_body_table(std::string_view title, const BodyValues& of_game, const BodyValues& now,
                      std::ostream& out) {
    // Starting from the heading's own length keeps the column wide enough when the labels are all
    // shorter.
    std::size_t width = std::string_view("slider").size();
    for (const std::uint32_t id : shown_controls()) {
        width = std::max(width, slider_label(id).size());
    }
    const auto line = [&](const std::string& label, const std::string& control,
                          const std::string& game, const std::string& held) {
        // setw lasts for one field, but left and right stay set on the stream. Switching back to
        // right aligns the two value columns and leaves the numbering in print_entries
        // right-aligned afterwards.
        out << "        " << std::left << std::setw(static_cast<int>(width) + 2) << label
            << std::setw(12) << control << std::right << std::setw(10) << game << std::setw(10)
            << held << '\n';
    };
    out << "    " << title << '\n';
    line("slider", "control", "the game's", "now");
    for (const std::uint32_t id : shown_controls()) {
        line(slider_label(id), control_hex(id), value_text(of_game, id), value_text(now, id));
    }
    out << '\n';
}

} // namespace standin::demo
