/*
 * Turns a pending change in a character's record into a new fat level, which goes from the record
 * to the stat store and back. Each entry point waits for its thread, so the work may capture by
 * reference.
 */
#include "game_night.h"

#include <algorithm>
#include <thread>

namespace standin {

void GameNight::run() {
    on_game_thread([this] {
        for (int character = 0; character < 2; ++character) {
            if (records_.address(character) != 0) {
                change_level(character);
            }
        }
    });
}

void GameNight::set_level(int character, int level) {
    on_game_thread([&] {
        stats_.set_stat(kStatOwners[character], kFatLevelStat, static_cast<std::uint32_t>(level),
                        context_of(character));
    });
}

void GameNight::on_game_thread(const std::function<void()>& work) {
    std::thread thread(work);
    thread.join();
}

// A change past Low or Max changes nothing; the game only clears it.
void GameNight::change_level(int character) {
    const Fitness fitness = records_.read(character);
    if (fitness.change == 0) {
        return;
    }
    // Level 2 with a change of 3 gives 3; level 3 with a change of 1 stays 3 and is settled
    // without a stat call.
    const int level = std::clamp(fitness.level + fitness.change, 0, 3);
    if (level == fitness.level) {
        records_.settle(character, level);
        return;
    }
    records_.write_level(character, level);
    stats_.set_stat(kStatOwners[character], kFatLevelStat, static_cast<std::uint32_t>(level),
                    context_of(character));
    // Read back because the store may hold another level than the one sent; with no entry, the
    // sent level stands.
    const auto ended = stats_.stat(kStatOwners[character], kFatLevelStat);
    records_.settle(character, static_cast<int>(ended.value_or(static_cast<std::uint32_t>(level))));
}

} // namespace standin
