#include "core/state_store.h"

#include "persist/state_file.h"

namespace ampleform {
namespace {

StoredState stored_state_of(const StageModel& stages) {
    StoredState stored;
    stored.find_hint = stages.search_hint;
    for (Character character : kCharacters) {
        const StageRecord& record = stages.records[character];
        stored.characters[character] = {record.vanilla, record.extra, record.muscle};
    }
    return stored;
}

} // namespace

void load_stage_state(StageModel& stages, const std::string& data_folder) {
    StoredState stored = stored_state_of(stages);
    read_state_file(data_folder, stored);
    stages.search_hint.store(stored.find_hint);
    for (Character character : kCharacters) {
        StageRecord& record = stages.records[character];
        record.vanilla.store(stored.characters[character].vanilla);
        record.extra.store(stored.characters[character].extra);
        record.muscle.store(stored.characters[character].muscle);
    }
}

void save_stage_state(StageModel& stages, const std::string& data_folder) {
    // Cleared before the copy, so a change made while the file is written is
    // written again next time rather than lost.
    stages.dirty.store(false);
    if (!write_state_file(data_folder, stored_state_of(stages)))
        stages.dirty.store(true);
}

} // namespace ampleform
