// Feeds arbitrary text to the state.ini reader: what it takes lies in the
// ranges the file keeps, and comes back the same once written and read again.
#include "persist/state_file.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using ampleform::StoredState;

bool within(std::int32_t value, ampleform::StoredRange range) {
    return value >= range.low && value <= range.high;
}

bool same(const StoredState& a, const StoredState& b) {
    if (a.find_hint != b.find_hint)
        return false;
    for (const ampleform::Character character : ampleform::kCharacters) {
        const auto& x = a.characters[character];
        const auto& y = b.characters[character];
        if (x.vanilla != y.vanilla || x.extra != y.extra || x.muscle != y.muscle)
            return false;
    }
    return true;
}

// A state no written file leaves untouched: every field off its start.
StoredState unlike_any_read() {
    StoredState state;
    state.find_hint = 0xDEAD;
    for (auto& character : state.characters)
        character = {3, 13, 4};
    return state;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    StoredState taken;
    ampleform::read_state_text({reinterpret_cast<const char*>(data), size}, taken);
    for (const auto& character : taken.characters) {
        if (!within(character.vanilla, ampleform::kVanillaRange) ||
            !within(character.extra, ampleform::kExtraRange) ||
            !within(character.muscle, ampleform::kMuscleRange))
            std::abort();
    }
    const std::string text = ampleform::state_file_text(taken);
    StoredState back = unlike_any_read();
    ampleform::read_state_text(text, back);
    if (!same(back, taken) || ampleform::state_file_text(back) != text)
        std::abort();
    return 0;
}
