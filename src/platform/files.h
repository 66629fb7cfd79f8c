// The file-system calls the plug-in makes besides fopen. Paths are the same
// narrow strings fopen takes: on Windows the system's ANSI calls, so that a
// name with letters beyond ASCII means the same file to every one of them.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace ampleform::platform {

// False when the folder could not be made, as when it exists already.
bool make_folder(const std::string& path);

// Moves a file over another in one step, replacing it when it exists, and
// returns once the move is on the disk; false when the move failed (both
// files then stay as they were).
bool replace_file(const std::string& from, const std::string& to);

// Sends what the stream holds on to the disk and waits until it is there;
// false when the disk did not take all of it (as when it is full).
bool flush_to_disk(std::FILE* file);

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
