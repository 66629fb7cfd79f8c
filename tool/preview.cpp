/*
 * Prints a table of a shape file's body at each stage and writes a chart of the same bodies.
 * run_preview reads the file once, then loads, caps and tabulates it for each wanted character,
 * gathering the chart's input on the way. The chart is written last, so a failure there comes
 * after the tables are out.
 */
#include "preview.h"

#include "persist/whole_file.h"
#include "preview_chart.h"
#include "preview_table.h"
#include "shapes/bodies.h"
#include "shapes/shape_file.h"

#include <optional>
#include <vector>

namespace ampleform::tool {
namespace {

std::string file_name_of(const std::string& path) {
    // Either separator counts, whichever comes last.
    const std::size_t separator = path.find_last_of("\\/");
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

// The body as the plug-in takes it from the file; an older body file is
// capped as the plug-in caps it.
LoadedBody body_from(const std::string& path, std::string_view text, Character character) {
    LoadedBody loaded = load_body_text(text, character);
    if (loaded.ok && file_name_of(path) == older_body_name(character))
        cap_older_body(loaded.shape, character);
    return loaded;
}

} // namespace

std::string default_chart_file(const std::string& shape_file) {
    const std::string name = file_name_of(shape_file);
    // The folder is dropped, so "presets\lucia_14.ini" gives "lucia_14.svg" in the current
    // directory. A name without a dot is kept whole, since substr then runs to its end.
    return name.substr(0, name.rfind('.')) + ".svg";
}

// Returns 0 once the chart is written, 1 when no wanted character has a body in the file, and 2
// when a file cannot be read or written.
int run_preview(const PreviewRequest& request, std::ostream& out, std::ostream& err) {
    const std::optional<std::string> text = read_whole_file(request.shape_file);
    if (!text) {
        err << request.shape_file << ": cannot be opened\n";
        return 2;
    }
    std::vector<ChartOf> charts;
    for (const Character character : kCharacters) {
        if (request.character && *request.character != character)
            continue;
        const LoadedBody loaded = body_from(request.shape_file, *text, character);
        if (!loaded.ok) {
            // Without a chosen character, a file for just one of them is normal, so the other is
            // skipped silently.
            if (request.character)
                err << request.shape_file << ": no lines for " << character_name(character) << '\n';
            continue;
        }
        if (file_name_of(request.shape_file) == older_body_name(character))
            out << "An older body file: capped where a first control would go above 1.5, as "
                   "the plug-in caps it.\n";
        const PreviewLines lines = preview_lines(stage_bodies(character, loaded.shape));
        // An earlier body has been printed, so a blank line parts the two tables.
        if (!charts.empty())
            out << '\n';
        out << preview_table(character, request.shape_file, lines,
                             derive_max_body(character, loaded.shape));
        charts.push_back({character, file_name_of(request.shape_file), lines});
    }
    if (charts.empty()) {
        // A chosen character's missing lines were already reported in the loop.
        if (!request.character)
            err << request.shape_file << ": no lines for Jason or Lucia\n";
        return 1;
    }
    const std::string chart_file =
        request.chart_file.empty() ? default_chart_file(request.shape_file) : request.chart_file;
    if (!write_whole_file(chart_file, preview_chart(charts))) {
        err << chart_file << ": cannot be written\n";
        return 2;
    }
    out << "\nChart: " << chart_file << '\n';
    return 0;
}

} // namespace ampleform::tool
