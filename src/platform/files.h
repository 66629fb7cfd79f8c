// The file-system calls the plug-in makes besides fopen. Paths are the same
// narrow strings fopen takes: on Windows the system's ANSI calls, so that a
// name with letters beyond ASCII means the same file to every one of them.
#pragma once

#include <string>
#include <vector>

namespace ampleform::platform {

// False when the folder could not be made, as when it exists already.
bool make_folder(const std::string& path);

// Moves a file over another, replacing it when it exists; false when the
// move failed (the source then stays where it was).
bool replace_file(const std::string& from, const std::string& to);

struct FoundFile {
    std::string name; // within its folder
    bool folder = false;
    bool operator==(const FoundFile&) const = default;
};

// The entries of a folder that match the pattern's last part, in the order
// the system lists them: the pattern is the folder, a separator and a mask in
// which "*" stands for any run of characters ("C:\data\defaults\*.ini"), and
// letters match in either case. Empty when the folder cannot be listed.
std::vector<FoundFile> find_files(const std::string& pattern);

} // namespace ampleform::platform
