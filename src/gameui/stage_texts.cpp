/*
 * Lays out one NUL-terminated text per stage in a flat buffer, where stage n starts at n times the
 * entry size.
 */
#include "gameui/stage_texts.h"

#include <cstdio>
#include <cstring>

namespace ampleform {

void fill_names_buffer(std::span<char, kNamesBufferSize> names) {
    for (int stage = 0; stage < kStageCount; ++stage)
        std::snprintf(names.data() + stage * kStageNameSize, kStageNameSize, "%s",
                      stage_name(stage));
}

bool build_fitness_texts(const char* game_line, std::span<char, kFitnessTextsSize> texts) {
    const char* placeholder = std::strstr(game_line, kLevelPlaceholder);
    if (placeholder == nullptr)
        return false;
    // The part before the placeholder is printed with a precision, as game_line doesn't end there:
    // for "ab~3~c" before is 2 and after points at "c".
    const int before = static_cast<int>(placeholder - game_line);
    const char* after = placeholder + std::strlen(kLevelPlaceholder);
    for (int stage = 0; stage < kStageCount; ++stage)
        std::snprintf(texts.data() + stage * kFitnessTextSize, kFitnessTextSize, "%.*s%s%s", before,
                      game_line, stage_name(stage), after);
    return true;
}

} // namespace ampleform
