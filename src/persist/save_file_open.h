// Which of the game's file opens are save-slot activity. The game keeps each
// slot's files on a path under its saves folder that carries "SARC" and the
// slot's four digits; a write into such a folder is a save, and a read of the
// slot's main file "0" may be a load.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace ampleform {

struct SaveFileOpen {
    bool read = false; // false: a write
    std::int32_t slot = 0;
};

// What an open of path with CreateFileW's desired access and creation
// disposition says about the save slots; nothing when it is none of theirs.
// Safe in a hook: it allocates nothing.
std::optional<SaveFileOpen> save_file_open(std::wstring_view path, std::uint32_t access,
                                           std::uint32_t disposition);

} // namespace ampleform
