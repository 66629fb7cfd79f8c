#include "plugin_scene.h"

#include "characters.h"
#include "import_table.h"
#include "setter_routines.h"
#include "stages/stage_names.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <windows.h>

namespace ampleform::stress {
namespace {

constexpr double kFrame = 0.25;
constexpr const char* kSaveFile = "saves\\SARC0001\\info";
constexpr const char* kSetterHooked = "body values go in as the game writes them (setter hooked)";
constexpr const char* kLevelReportHooked = "fat level report hooked (game+447CC90)";
constexpr const char* kPinned = "unload: ";
// Parts of the lines that tell of something gone wrong.
constexpr const char* kFaultWords[] = {"off: ",       "faulted",    "failed",          "could not",
                                       "hooked over", "isn't what", "import not found"};

std::vector<std::uint8_t> bytes_at(const standin::Game& game, std::uint64_t offset,
                                   std::size_t length) {
    const auto* site = reinterpret_cast<const std::uint8_t*>(game.image().at(offset));
    return {site, site + length};
}

// An open of a save slot's file the game reads now and then, through the
// executable's import: the save watch looks at it and lets it be.
bool open_save_file(const std::wstring& path) {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(file);
    return true;
}

} // namespace

PluginScene::PluginScene(CallingThreads threads) : report_(game_.image()) {
    std::filesystem::create_directories(data_.path() / "presets");
    std::filesystem::create_directories(data_.path() / "saves" / "SARC0001");
    data_.write("presets\\lucia_14.ini", "lucia.body.belly_fat=80\r\n");
    data_.write("state.ini", "lucia.vanilla=2\r\nlucia.extra=4\r\n");
    const std::string save_file = data_.write(kSaveFile, "the slot's info");
    save_file_.assign(save_file.begin(), save_file.end()); // the folder is named in ASCII
    host_.set_data_folder(data_.data_folder());

    const standin::PedId lucia =
        game_.add_ped({standin::kLuciaModelHash, standin::BodyOf::lucia, kHigh});
    game_.set_character_ped(standin::kLucia, lucia);
    game_.set_played(lucia);

    setter_bytes_ =
        bytes_at(game_, standin::kBodySetterOffset, sizeof standin::kBodySetterPrologue);
    thunk_bytes_ =
        bytes_at(game_, standin::kLevelReportThunkOffset, standin::kLevelReportThunkSize);
    imports_ = standin::create_file_imports();

    if (threads.setter > 0)
        game_.start_setter_storm(threads.setter);
    level_callers_ =
        std::make_unique<CallStorm>(threads.level_report, standin::mark_stat_storm_thread, [this] {
            return report_.set_stat(standin::kStatOwners[standin::kLucia], standin::kStaminaStat,
                                    50, 0) == standin::LevelReport::kStored;
        });
    file_callers_ = std::make_unique<CallStorm>(threads.file_open, nullptr,
                                                [this] { return open_save_file(save_file_); });
}

PluginScene::~PluginScene() {
    file_callers_->stop();
    level_callers_->stop();
    game_.stop_setter_storm();
    host_.shutdown();
    host_.unload();
}

bool PluginScene::load(StressRun& run, long round) {
    if (host_.load(standin::beside_executable(L"Ampleform.asi")))
        return true;
    run.finding("round %ld: Ampleform.asi did not load", round);
    return false;
}

bool PluginScene::start(StressRun& run, long round) {
    if (host_.init() == 0)
        return true;
    run.finding("round %ld: the plug-in did not start", round);
    return false;
}

void PluginScene::frames(int count) {
    for (int i = 0; i < count; ++i) {
        host_.run_frames(1, kFrame);
        game_.run_frame();
    }
}

void PluginScene::check_started_lines(StressRun& run, std::size_t mark, long round) const {
    const std::vector<std::string> lines = host_.log_texts();
    bool setter_hooked = false;
    bool level_report_hooked = false;
    for (std::size_t at = mark; at < lines.size(); ++at) {
        const std::string& line = lines[at];
        setter_hooked = setter_hooked || line == kSetterHooked;
        level_report_hooked = level_report_hooked || line == kLevelReportHooked;
        for (const char* words : kFaultWords)
            if (line.find(words) != std::string::npos)
                run.finding("round %ld: logged \"%s\"", round, line.c_str());
    }
    if (!setter_hooked)
        run.finding("round %ld: the setter was not hooked", round);
    if (!level_report_hooked)
        run.finding("round %ld: the level report was not hooked", round);
}

void PluginScene::check_game_as_before(StressRun& run, long round) {
    if (bytes_at(game_, standin::kBodySetterOffset, setter_bytes_.size()) != setter_bytes_)
        run.finding("round %ld: the setter's bytes are not the game's", round);
    if (bytes_at(game_, standin::kLevelReportThunkOffset, thunk_bytes_.size()) != thunk_bytes_)
        run.finding("round %ld: the level report thunk's bytes are not the game's", round);
    if (standin::create_file_imports() != imports_)
        run.finding("round %ld: the CreateFileW imports are not the system's", round);

    const std::vector<std::string> lines = host_.log_texts();
    for (; pins_counted_to_ < lines.size(); ++pins_counted_to_)
        if (lines[pins_counted_to_].starts_with(kPinned))
            ++pins_;
    const bool mapped = GetModuleHandleW(L"Ampleform.asi") != nullptr;
    if (!host_.loaded() && mapped != (pins_ > 0))
        run.finding(mapped ? "round %ld: the unloaded copy stayed without saying so"
                           : "round %ld: the copy said it stays, and went",
                    round);
}

std::array<RoutineCalls, 3> PluginScene::calls() const {
    return {{{"body setter", game_.storm_calls_made(), game_.storm_calls()},
             {"level report", level_callers_->made(), report_.storm_calls()},
             {"CreateFileW", file_callers_->made(), file_callers_->came_back()}}};
}

int PluginScene::finish(StressRun& run, const RoundTimes& times) {
    times.print(run);
    run.figure("%ld rounds ended with the copy kept in memory", pins_);
    game_.stop_setter_storm();
    level_callers_->stop();
    file_callers_->stop();
    for (const RoutineCalls& routine : calls()) {
        run.figure("%s: %llu calls made, %llu arrived", routine.routine,
                   static_cast<unsigned long long>(routine.made),
                   static_cast<unsigned long long>(routine.arrived));
        if (routine.made != routine.arrived)
            run.finding("%s: %llu calls made but %llu arrived", routine.routine,
                        static_cast<unsigned long long>(routine.made),
                        static_cast<unsigned long long>(routine.arrived));
    }
    if (level_callers_->came_back() != level_callers_->made())
        run.finding("level report: a call came back without the routine's answer");
    return run.finish();
}

} // namespace ampleform::stress
