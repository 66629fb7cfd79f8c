// The mark in a face block: 0 while the block is the game's own face; once
// the plug-in has written it, a tag of the plug-in's with the character and
// the detail the block is the face of.
#pragma once

#include "faces/face_file.h"
#include "faces/face_table.h"

#include <cstdint>
#include <optional>

namespace ampleform {

inline constexpr std::uint32_t kOurMarkTag = 0x4146; // "FA"
inline constexpr int kMarkTagShift = 16;
inline constexpr int kMarkCharacterShift = 4;
inline constexpr std::uint32_t kMarkFieldBits = 0xF;
inline constexpr std::uint32_t kUnmarked = 0;

constexpr std::uint32_t our_mark(const FaceId& face) {
    return kOurMarkTag << kMarkTagShift |
           static_cast<std::uint32_t>(row_of(face.character)) << kMarkCharacterShift |
           static_cast<std::uint32_t>(face.detail);
}

// Our mark with a character and detail there are, or none: another mark,
// or ours naming a character or detail that isn't.
inline std::optional<FaceId> face_of_our_mark(std::uint32_t mark) {
    const std::uint32_t character = mark >> kMarkCharacterShift & kMarkFieldBits;
    const std::uint32_t detail = mark & kMarkFieldBits;
    const std::uint32_t expected =
        kOurMarkTag << kMarkTagShift | character << kMarkCharacterShift | detail;
    if (mark != expected || character >= kCharacterCount || detail >= kFaceDetails)
        return std::nullopt;
    return FaceId{static_cast<Character>(character), static_cast<int>(detail)};
}

} // namespace ampleform
