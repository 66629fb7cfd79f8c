// ampleform-tool preview: the body a shape file gives at each stage, as a
// table on standard output and an SVG chart.
#pragma once

#include "base/character.h"

#include <optional>
#include <ostream>
#include <string>

namespace ampleform::tool {

struct PreviewRequest {
    std::string shape_file;
    // None: every character the file has lines for.
    std::optional<Character> character;
    // Empty: the shape file's name with ".svg" in place of its ending, in the
    // current folder.
    std::string chart_file;
};

// 0 when the chart was written; 1 when the file gives no body to the
// character asked for (or to either); 2 when it cannot be opened or the chart
// cannot be written.
int run_preview(const PreviewRequest& request, std::ostream& out, std::ostream& err);

// The chart's file when none is named: "presets\lucia_14.ini" gives "lucia_14.svg".
std::string default_chart_file(const std::string& shape_file);

} // namespace ampleform::tool
