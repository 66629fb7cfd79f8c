// A writer killed while it saves: a child process writes state.ini, saves.ini
// and Jason's shape file over and over, each time the other of two versions,
// and is killed at a random moment. Each file must then hold one version
// whole, and read back as it was written. --count: the number of kills.
#include "persist/saves_file.h"
#include "persist/state_file.h"
#include "shapes/bodies.h"
#include "shapes/shape_file.h"
#include "stress_run.h"
#include "support/child_process.h"
#include "support/temp_folder.h"

#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

namespace ampleform::stress {
namespace {

constexpr const char* kStarted = "writer_started";
// The upper bound of the random wait before a kill; a wider range spreads the kills over more of
// the writer's saves.
constexpr auto kLongestKillDelay = std::chrono::microseconds(20000);
constexpr auto kStartWait = std::chrono::seconds(30);

struct Version {
    StoredState state;
    SlotStages slots;
    BodyShape body;
};

// Two versions of different lengths, so that a file cut short is never the other.
std::array<Version, 2> versions() {
    // Parent and child each build these for themselves, so the values must be the same in every
    // process: nothing random or taken from the clock may go in.
    std::array<Version, 2> both;
    both[0].state.find_hint = 0x1F;
    both[0].state.characters[Character::lucia] = {2, 4, 1};
    both[0].slots[Character::jason][3] = {1, 0};
    both[0].body = {{"body.belly_fat", 80}};
    both[1].state.find_hint = 0x7FF6A0B01000;
    both[1].state.characters[Character::lucia] = {3, 13, 4};
    // The second number runs from 0 to 13 and starts over: slot 13 gets 13, slot 14 gets 0 and the
    // last, slot 39, gets 11.
    for (int slot = 0; slot < 40; ++slot)
        both[1].slots[Character::lucia][slot] = {2, slot % 14};
    both[1].body = {{"body.belly_fat", 120}, {"body.hip_fat", 95.5f}, {"stats.weight", 340}};
    return both;
}

struct SavedFile {
    const char* name;
    std::array<std::string, 2> texts;
};

// Builds the expected contents in memory, without touching the disk. The names double as paths
// below the data folder, and each index pairs a file with its counts in run.
std::array<SavedFile, 3> saved_files(const std::array<Version, 2>& both) {
    std::array<SavedFile, 3> files{
        {{"state.ini", {}}, {"saves.ini", {}}, {"presets/jason_14.ini", {}}}};
    for (std::size_t which = 0; which < both.size(); ++which) {
        files[0].texts[which] = state_file_text(both[which].state);
        files[1].texts[which] = saves_file_text(both[which].slots);
        files[2].texts[which] = write_body_file(Character::jason, both[which].body);
    }
    return files;
}

void save(const std::string& data_folder, const Version& version) {
    write_state_file(data_folder, version.state);
    write_saves_file(data_folder, version.slots);
    // save_body is given no shape, only the character, so the version's shape has to be put into
    // the character's body first.
    character_body(Character::jason).shape = version.body;
    save_body(Character::jason, data_folder, [](const char*) {});
}

// The child: says it has begun, then saves until it is killed.
[[noreturn]] void write_until_killed(const std::string& data_folder) {
    const std::array<Version, 2> both = versions();
    // The parent looks only for the file's existence, so it stays empty. The name is appended
    // directly, so data_folder must end with a separator.
    std::fclose(std::fopen((data_folder + kStarted).c_str(), "wb"));
    for (;;)
        for (const Version& version : both)
            save(data_folder, version);
}

// Looks once a millisecond and gives up after 30 seconds, so a child that fails to start ends the
// run instead of hanging it.
bool wait_for_start(const testing::TempFolder& folder) {
    const auto deadline = std::chrono::steady_clock::now() + kStartWait;
    while (!std::filesystem::exists(folder.path() / kStarted)) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

int run(StressRun& run) {
    const testing::TempFolder folder;
    const std::string data_folder = folder.data_folder();
    const std::array<Version, 2> both = versions();
    const std::array<SavedFile, 3> files = saved_files(both);
    // Puts all three files there before the first kill. Without it, a writer killed before
    // reaching a file for the first time would leave none, and that would count as neither
    // version.
    save(data_folder, both[0]);

    // Counted by file, then by version.
    std::array<std::array<long, 2>, 3> found{};
    long new_files_left = 0;
    for (long kill = 0; kill < run.count(); ++kill) {
        // The marker of the writer before would end the wait at once, and the kill could then come
        // before the new writer has begun to save.
        std::filesystem::remove(folder.path() / kStarted);
        testing::ChildProcess writer({"--writer", data_folder});
        if (!wait_for_start(folder)) {
            run.finding("the writer never started");
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(
            run.pick(0, static_cast<std::uint64_t>(kLongestKillDelay.count()))));
        // The files are read only after the kill, when this writer should no longer be changing
        // them.
        writer.kill();

        for (std::size_t file = 0; file < files.size(); ++file) {
            const std::string bytes = folder.read(files[file].name);
            const SavedFile& saved = files[file];
            if (bytes == saved.texts[0])
                ++found[file][0];
            else if (bytes == saved.texts[1])
                ++found[file][1];
            else
                run.finding("kill %ld: %s holds %d bytes, neither version", kill, saved.name,
                            static_cast<int>(bytes.size()));
            // A leftover .new file is only counted, not reported as a finding: a kill in the
            // middle of a save may leave one, as long as the real file is whole.
            if (std::filesystem::exists(folder.path() / (std::string(saved.name) + ".new")))
                ++new_files_left;
        }
        // A fresh state for each kill, so that a value missing from the file can't be covered by
        // one read earlier. Writing the parsed state out again must give the file's exact bytes,
        // which shows that reading lost nothing.
        StoredState state;
        read_state_file(data_folder, state);
        if (state_file_text(state) != folder.read("state.ini"))
            run.finding("kill %ld: state.ini reads back otherwise than it is", kill);
        if (saves_file_text(read_saves_file(data_folder)) != folder.read("saves.ini"))
            run.finding("kill %ld: saves.ini reads back otherwise than it is", kill);
    }
    run.figure("%ld kills in %.1f s, %ld times a .new file was left half way", run.count(),
               run.seconds(), new_files_left);
    for (std::size_t file = 0; file < files.size(); ++file)
        run.figure("%s: first version %ld times, second %ld", files[file].name, found[file][0],
                   found[file][1]);
    return run.finish();
}

} // namespace
} // namespace ampleform::stress

int main(int argc, char** argv) {
    // The child's branch comes before StressRun is made, so a writer never takes part as a run of
    // its own; the call doesn't return.
    if (argc == 3 && std::strcmp(argv[1], "--writer") == 0)
        ampleform::stress::write_until_killed(argv[2]);
    ampleform::stress::StressRun run("save_kill_stress", argc, argv, 10);
    return ampleform::stress::run(run);
}
