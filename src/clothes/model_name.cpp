#include "clothes/model_name.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace ampleform {
namespace {

// The words looked at for a pointer to the owner, counted back from the
// piece: as far back as the game puts them.
constexpr std::size_t kNearestWord = 8;
constexpr std::size_t kFarthestWord = 5088;
static_assert(kFarthestWord <= kOwnerWindowBefore, "the farthest word lies in the window");
static_assert(kOwnerNameField + sizeof(std::uint64_t) - kNearestWord <= kOwnerWindowAfter,
              "the nearest word's name pointer lies in the window");

std::uint64_t word_at(std::span<const std::byte, kOwnerWindowSize> window, std::size_t offset) {
    std::uint64_t word = 0;
    std::memcpy(&word, window.data() + offset, sizeof word);
    return word;
}

// Whether the word at address points to the start of a record that can own
// the piece.
bool points_to_owner(std::uint64_t pointed, std::uintptr_t address, std::uintptr_t piece) {
    if (pointed > piece)
        return false;
    const std::uint64_t distance = piece - pointed;
    return distance <= kOwnerRecordReach && distance % kOwnerRecordAlign == 0 &&
           pointed + kOwnerPointerSlack >= address;
}

bool printable(std::string_view text) {
    return std::ranges::all_of(text, [](char c) {
        const auto code = static_cast<unsigned char>(c);
        return code >= 33 && code <= 126;
    });
}

} // namespace

std::string model_name_in(std::span<const std::byte, kOwnerWindowSize> window,
                          std::uintptr_t piece_address, const TextReader& read_text) {
    for (std::size_t back = kNearestWord; back <= kFarthestWord; back += sizeof(std::uint64_t)) {
        const std::size_t offset = kOwnerWindowBefore - back;
        const std::uintptr_t address = piece_address - back;
        if (!points_to_owner(word_at(window, offset), address, piece_address))
            continue;
        const std::uint64_t text_address = word_at(window, offset + kOwnerNameField);
        if (text_address <= kLowestPointer)
            continue;
        const std::string text = read_text(static_cast<std::uintptr_t>(text_address));
        const std::size_t end = text.find(".#");
        if (end == std::string::npos || !printable(text))
            continue;
        return text.substr(0, end);
    }
    return {};
}

} // namespace ampleform
