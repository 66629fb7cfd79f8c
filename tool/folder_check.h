// What the plug-in will do with each file of a data folder that it cannot take
// as written, found by the plug-in's own readers with notes.
#pragma once

#include "persist/read_notes.h"

#include <optional>
#include <string>
#include <vector>

namespace ampleform::tool {

struct FileCheck {
    std::string name; // as the plug-in names it in its data folder: "presets\lucia_14.ini"
    std::vector<ReadNote> notes;
};

// Every file the plug-in reads from the folder (ending in a separator) that
// has notes, in the order the plug-in's files are listed; empty when the
// plug-in takes every file as written. None when the folder cannot be listed.
std::optional<std::vector<FileCheck>> check_data_folder(const std::string& data_folder);

} // namespace ampleform::tool
