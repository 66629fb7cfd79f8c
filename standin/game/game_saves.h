// The game's saves: a saves folder of its own under the temporary directory,
// each slot's files in a folder named "SARC" and the slot's four digits. The
// game's save thread writes and reads them through the executable's own
// CreateFileW import, as the game's code does, so a hook on that import sees
// them on a thread that is not the tick's. A load ends with the world
// reloading: a new ped for the character is played.
#pragma once

#include "game.h"

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>

namespace standin {

class GameSaves {
  public:
    explicit GameSaves(Game& game);
    ~GameSaves();
    GameSaves(const GameSaves&) = delete;
    GameSaves& operator=(const GameSaves&) = delete;

    const std::filesystem::path& folder() const { return saves_; }
    // "SARC" and the slot's four digits.
    static std::wstring slot_folder(int slot);

    // Each returns once the save thread is done.
    // Saving into a slot writes its main file "0" and its "info".
    void save(int slot);
    // The save menu lists the slots: the main file of each is read in turn.
    void list(std::initializer_list<int> slots);
    // Loading a slot reads its main file alone.
    void load(int slot);
    // Any file under the saves folder, by its path there; false when it
    // could not be opened.
    bool read_file(const std::wstring& path);
    bool write_file(const std::wstring& path);

    // The world the load brings up: a new ped for the character (0 Jason,
    // 1 Lucia) built at the level, the character's and played.
    PedId reload_world(int character, int level);

  private:
    void on_save_thread(std::function<void()> job);
    void save_thread_loop();
    std::wstring full_path(const std::wstring& path) const;

    Game& game_;
    std::filesystem::path root_;
    std::filesystem::path saves_;

    std::mutex mutex_;
    std::condition_variable signal_;
    std::function<void()> job_;
    bool stopping_ = false;
    std::thread save_thread_;
};

} // namespace standin
