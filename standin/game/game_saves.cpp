/*
 * Keeps a throwaway saves folder and passes each file access to one long-lived thread. A caller
 * puts its work in job_ under the mutex and sleeps until the thread has emptied it again, so job_
 * is both the hand-over and the sign of completion. There is room for one job, so callers must
 * take turns.
 */
#include "game_saves.h"

#include <cstdio>
#include <random>
#include <windows.h>

namespace standin {
namespace {

constexpr char kSaveBytes[] = "a save of the stand-in game";

std::filesystem::path fresh_root() {
    std::random_device random;
    std::filesystem::path root;
    // create_directory returns false for a folder that exists already, so the loop ends only with
    // a new one, and the destructor's remove_all deletes nothing older.
    do {
        root =
            std::filesystem::temp_directory_path() / ("ampleform_game_" + std::to_string(random()));
    } while (!std::filesystem::create_directory(root));
    return root;
}

} // namespace

// save_thread_ is the last member, so the mutex, the signal and job_ exist before its loop first
// locks.
GameSaves::GameSaves(Game& game)
    : game_(game), root_(fresh_root()), saves_(root_ / "saves"),
      save_thread_(&GameSaves::save_thread_loop, this) {
    std::filesystem::create_directory(saves_);
}

GameSaves::~GameSaves() {
    {
        // Set under the mutex, so the thread cannot miss it between testing its condition and
        // going to sleep.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    signal_.notify_all();
    save_thread_.join();
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

std::wstring GameSaves::slot_folder(int slot) {
    wchar_t name[16];
    // Slot 7 gives SARC0007. Sixteen characters hold even the longest int with its sign and the
    // terminator.
    std::swprintf(name, std::size(name), L"SARC%04d", slot);
    return name;
}

void GameSaves::save(int slot) {
    // An existing folder is no error here, so a slot can be saved over.
    std::filesystem::create_directory(saves_ / slot_folder(slot));
    write_file(slot_folder(slot) + L"\\0");
    write_file(slot_folder(slot) + L"\\info");
}

void GameSaves::list(std::initializer_list<int> slots) {
    for (int slot : slots)
        read_file(slot_folder(slot) + L"\\0");
}

void GameSaves::load(int slot) {
    read_file(slot_folder(slot) + L"\\0");
}

bool GameSaves::read_file(const std::wstring& path) {
    bool opened = false;
    on_save_thread([&] {
        const HANDLE file = ::CreateFileW(full_path(path).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        opened = file != INVALID_HANDLE_VALUE;
        if (!opened)
            return;
        char bytes[sizeof kSaveBytes];
        DWORD got = 0;
        ReadFile(file, bytes, sizeof bytes, &got, nullptr);
        CloseHandle(file);
    });
    return opened;
}

bool GameSaves::write_file(const std::wstring& path) {
    bool opened = false;
    on_save_thread([&] {
        const HANDLE file = ::CreateFileW(full_path(path).c_str(), GENERIC_WRITE, 0, nullptr,
                                          CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        opened = file != INVALID_HANDLE_VALUE;
        if (!opened)
            return;
        DWORD written = 0;
        WriteFile(file, kSaveBytes, sizeof kSaveBytes, &written, nullptr);
        CloseHandle(file);
    });
    return opened;
}

PedId GameSaves::reload_world(int character, int level) {
    const bool lucia = character == 1;
    const PedId ped = game_.add_ped(
        {lucia ? kLuciaModelHash : kJasonModelHash, lucia ? BodyOf::lucia : BodyOf::jason, level});
    game_.set_character_ped(character, ped);
    game_.set_played(ped);
    return ped;
}

void GameSaves::on_save_thread(std::function<void()> job) {
    std::unique_lock lock(mutex_);
    job_ = std::move(job);
    signal_.notify_all();
    signal_.wait(lock, [&] { return !job_; });
}

void GameSaves::save_thread_loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        signal_.wait(lock, [&] { return stopping_ || job_; });
        if (stopping_)
            return;
        lock.unlock();
        // Runs without the mutex while job_ stays set, so the caller's wait cannot end early.
        job_();
        lock.lock();
        // Emptied under the mutex and before the caller wakes: the job refers to the caller's
        // locals, which are gone once it returns.
        job_ = nullptr;
        signal_.notify_all();
    }
}

std::wstring GameSaves::full_path(const std::wstring& path) const {
    return (saves_ / path).wstring();
}

} // namespace standin
