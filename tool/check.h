// ampleform-tool check: every file the plug-in reads from its data folder,
// with a line for each thing it will not take as written.
#pragma once

#include "persist/read_notes.h"

#include <ostream>
#include <string>

namespace ampleform::tool {

inline constexpr int kTakenAsWritten = 0;
inline constexpr int kSomethingChanged = 1;
inline constexpr int kFolderUnreadable = 2;

// folder: the data folder as the user named it, with or without a separator at the end.
int run_check(const std::string& folder, std::ostream& out, std::ostream& err);

// "presets\lucia_14.ini:12: lucia.body.belly_fat=250: out of range, taken as 200"
std::string check_line(const std::string& file_name, const ReadNote& note);

} // namespace ampleform::tool
