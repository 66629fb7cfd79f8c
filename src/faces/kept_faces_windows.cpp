/*
 * Keeps the game's faces in a block of process memory that a later copy finds through a published
 * marker. Block contents are read and faces stored through guarded calls, whose failure skips the
 * face. Taking faces back fills the table only where the flag is set and the hash agrees.
 */
#include "faces/kept_faces.h"

#include "game/code_patcher.h"
#include "game/guarded_memory.h"

#include <array>
#include <cstring>
#include <vector>
#include <windows.h>

namespace ampleform {
namespace {

constexpr std::uint64_t kKept = 1;

bool starts_with_magic(std::uintptr_t block) {
    std::array<char, kFaceMagicSize> magic{};
    return block > kLowestPointer && safe_read(block, magic.data(), magic.size()) &&
           magic == kFaceMagic;
}

} // namespace

std::uintptr_t find_kept_faces(std::uintptr_t made) {
    const std::uintptr_t named = find_marker(kKeptFacesVariable);
    return starts_with_magic(named) ? named : made;
}

std::uintptr_t make_kept_faces() {
    // VirtualAlloc gives zeroed memory, so each face starts out unflagged.
    void* block = VirtualAlloc(nullptr, kKeptFacesSize, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (block == nullptr)
        return 0;
    // The magic goes in before the address is published, because a named block is accepted only
    // when it begins with it.
    std::memcpy(block, kFaceMagic.data(), kFaceMagic.size());
    const auto address = reinterpret_cast<std::uintptr_t>(block);
    publish_marker(kKeptFacesVariable, address);
    return address;
}

void take_kept_faces(std::uintptr_t block, FaceTable& table) {
    std::vector<std::uint8_t> area;
    for (const FaceId& face : kAllFaces) {
        std::uint64_t flag = 0;
        if (!safe_read(block + kept_flag_at(face), &flag, sizeof flag) || flag == 0)
            continue;
        area.resize(table.entry(face).record.size);
        if (safe_read(block + kept_area_at(face), area.data(), area.size()))
            table.take_game_face(face, area);
    }
}

void keep_face(std::uintptr_t block, const FaceTable& table, const FaceId& face) {
    const std::vector<std::uint8_t>& game_face = table.entry(face).game_face;
    // The flag follows the area, so a copy that fails isn't flagged by this call.
    if (safe_write(block + kept_area_at(face), game_face.data(), game_face.size()))
        safe_write(block + kept_flag_at(face), &kKept, sizeof kKept);
}

} // namespace ampleform
