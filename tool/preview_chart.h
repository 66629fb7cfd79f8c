// The preview as an SVG chart: stages across, one line per body slider group
// for how far its controls have moved from Low, each labelled with the group
// and the controls that move most. Several characters' charts stack.
#pragma once

#include "base/character.h"
#include "preview_lines.h"

#include <string>
#include <vector>

namespace ampleform::tool {

struct ChartOf {
    Character character = Character::lucia;
    std::string source; // the shape file as the user named it
    PreviewLines lines;
};

// A whole SVG document, one chart under the other.
std::string preview_chart(const std::vector<ChartOf>& charts);

} // namespace ampleform::tool
