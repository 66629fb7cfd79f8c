// Reading and writing a file as one piece of text. A file is written whole and
// never in place: the new text goes to a ".new" file beside it, is flushed to
// the disk, and is then moved over the old file in one step. A writer killed
// part way, or a disk that fills up, leaves the old file as it was (and maybe a
// ".new" file, which the next write overwrites).
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace ampleform {

// The file's bytes as they are on disk; nothing when it cannot be opened or read
// (a folder opens on some systems and fails on the first read).
std::optional<std::string> read_whole_file(const std::string& path);

// Replaces the file at path with text, or makes it; false when any step failed,
// and the old file is then untouched.
bool write_whole_file(const std::string& path, std::string_view text);

// The step of a write that a full disk fails: the bytes into the open ".new"
// file and on to the disk. True when all of them got there.
using DiskWrite = bool (*)(std::FILE* file, std::string_view bytes);

// The system's disk: every byte written, then flushed through to the disk.
bool write_to_disk(std::FILE* file, std::string_view bytes);

// While one lives, every whole-file write of the process goes through the
// disk it names instead of the system's: a test's stand-in for a disk that
// fills up. One at a time.
class StandInDisk {
  public:
    explicit StandInDisk(DiskWrite disk);
    ~StandInDisk();
    StandInDisk(const StandInDisk&) = delete;
    StandInDisk& operator=(const StandInDisk&) = delete;
};

} // namespace ampleform
