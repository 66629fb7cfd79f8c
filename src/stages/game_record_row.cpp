/*
 * Builds the row's text afresh on each call by asking the watcher for both characters' records in
 * kRowOrder. A record that can't be read gives a search state in place of a level.
 */
#include "stages/game_record_row.h"

#include "base/text_row.h"

namespace ampleform {
namespace {

constexpr Character kRowOrder[] = {Character::lucia, Character::jason};

const char* change_words(int change) {
    if (change > 0)
        return " (+1 tonight)";
    return change < 0 ? " (-1 tonight)" : "";
}

} // namespace

std::string game_record_line(const RecordWatch& watch) {
    std::string line;
    for (const Character character : kRowOrder) {
        if (!line.empty())
            line += ", ";
        line += character_name(character);
        if (const std::optional<RecordRead> record = watch.read_record(character)) {
            const int level = static_cast<int>(record->level);
            line += ": ";
            // The name is the level taken, the suffix the record's raw change: Medium with +1
            // reads "High (+1 tonight)", while High with -1 still reads "High (-1 tonight)".
            line += level_name(taken_level(level, record->change));
            line += change_words(record->change);
        } else {
            // One flag serves both characters.
            line +=
                watch.search.looking.load(std::memory_order_acquire) ? ": looking" : ": not found";
        }
    }
    return line;
}

void game_record_text(char* buffer, unsigned capacity) {
    write_row_text(buffer, capacity, "%s", game_record_line(record_watch()).c_str());
}

} // namespace ampleform
