#include "game_night.h"

#include <algorithm>
#include <thread>

namespace standin {

void GameNight::run() {
    on_game_thread([this] {
        for (int slot = 0; slot < 2; ++slot) {
            if (records_.address(slot) != 0) {
                change_level(slot);
            }
        }
    });
}

void GameNight::set_level(int slot, int level) {
    on_game_thread([&] {
        stats_.set_stat(kStatOwners[slot], kFatLevelStat, static_cast<std::uint32_t>(level),
                        context_of(slot));
    });
}

void GameNight::on_game_thread(const std::function<void()>& work) {
    std::thread thread(work);
    thread.join();
}

// A change past Low or Max changes nothing; the game only clears it.
void GameNight::change_level(int slot) {
    const Fitness fitness = records_.read(slot);
    if (fitness.change == 0) {
        return;
    }
    const int level = std::clamp(fitness.level + fitness.change, 0, 3);
    if (level == fitness.level) {
        records_.settle(slot, level);
        return;
    }
    records_.write_level(slot, level);
    stats_.set_stat(kStatOwners[slot], kFatLevelStat, static_cast<std::uint32_t>(level),
                    context_of(slot));
    const auto ended = stats_.stat(kStatOwners[slot], kFatLevelStat);
    records_.settle(slot, static_cast<int>(ended.value_or(static_cast<std::uint32_t>(level))));
}

} // namespace standin
