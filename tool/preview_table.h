// The preview's numbers as text: the group lines the chart draws and every
// control of the body, one column per stage.
#pragma once

#include "base/character.h"
#include "preview_lines.h"
#include "shapes/max_body.h"

#include <string>

namespace ampleform::tool {

// source: the shape file as the user named it.
std::string preview_table(Character character, const std::string& source, const PreviewLines& lines,
                          const MaxBody& max_body);

} // namespace ampleform::tool
