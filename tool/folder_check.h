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

struct FolderCheck {
    // Every file the plug-in reads from the folder that has notes, in the
    // order the plug-in's files are listed; empty when the plug-in takes
    // every file as written.
    std::vector<FileCheck> files;
    // What the plug-in does without a file that a folder may well lack, each
    // as one line: "faces.bin: not there: faces keep their own shape".
    std::vector<std::string> absent;
};

// The folder's name ends in a separator. None when the folder cannot be listed.
std::optional<FolderCheck> check_data_folder(const std::string& data_folder);

} // namespace ampleform::tool
