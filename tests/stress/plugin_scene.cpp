#include "plugin_scene.h"

#include "characters.h"
#include "face_details.h"
#include "face_models.h"
#include "import_table.h"
#include "outfit.h"
#include "setter_routines.h"
#include "skeleton_poses.h"
#include "stages/stage_names.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>
#include <thread>
#include <tuple>
#include <windows.h>

namespace ampleform::stress {
namespace {

constexpr double kFrame = 0.25;
constexpr const char* kSaveFile = "saves\\SARC0001\\info";
constexpr const char* kSetterHooked = "body values go in as the game writes them (setter hooked)";
constexpr const char* kLevelReportHooked = "fat level report hooked (game+447CC90)";
constexpr const char* kPoseHooked = "clothes: pose hook in place (stub ";
constexpr const char* kFaceHooked = "face: the way to send a buffer again is in";
constexpr std::size_t kPoseRoutineLength = sizeof standin::kPoseRoutineStart;
// Her t-shirt 10 % larger, at High 5, so that the clothes fit hooks the pose routine.
constexpr const char* kGarments = "size.p_lucia_tshirt_fb1_005=10\r\n";
constexpr const char* kHigh5 = "lucia.vanilla=2\r\nlucia.extra=10\r\n";
constexpr standin::PauseScene kPausePage{150, kHigh};
constexpr const char* kPinned = "unload: ";
// Parts of the lines that tell of something gone wrong.
constexpr const char* kFaultWords[] = {"off: ",       "faulted",    "failed",          "could not",
                                       "hooked over", "isn't what", "import not found"};

// Returns a copy and not a view into the image, so a baseline keeps its bytes when the site is
// patched afterwards.
std::vector<std::uint8_t> bytes_at(const standin::Game& game, std::uint64_t offset,
                                   std::size_t length) {
    const auto* site = reinterpret_cast<const std::uint8_t*>(game.image().at(offset));
    return {site, site + length};
}

// An open of a save slot's file the game reads now and then, through the
// executable's import: the save watch looks at it and lets it be.
bool open_save_file(const std::wstring& path) {
    // Shared reading lets several caller threads hold the file open at once. OPEN_EXISTING turns a
    // missing file into a failed call instead of creating an empty one.
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(file);
    return true;
}

} // namespace

// The order matters: the data folder is filled before the host is pointed at it, Lucia is in place
// before a thread calls anything, and the baselines are taken before the callers start. The
// plug-in itself is loaded later, through load.
PluginScene::PluginScene(CallingThreads threads)
    : report_(game_.image()), texts_(game_.image()), menu_(game_.image(), texts_) {
    std::filesystem::create_directories(data_.path() / "presets");
    std::filesystem::create_directories(data_.path() / "saves" / "SARC0001");
    // Her face grows with her too, so that the face layer's routine is hooked.
    data_.write("presets\\lucia_14.ini", "lucia.body.belly_fat=80\r\nlucia.face.cheeks=60\r\n");
    data_.write("faces.bin", standin::faces_file());
    data_.write("state.ini", kHigh5);
    data_.write("garments.ini", kGarments);
    const std::string save_file = data_.write(kSaveFile, "the slot's info");
    save_file_.assign(save_file.begin(), save_file.end()); // the folder is named in ASCII
    host_.set_data_folder(data_.data_folder());

    const standin::PedId lucia =
        game_.add_ped({standin::kLuciaModelHash, standin::BodyOf::lucia, kHigh});
    game_.set_character_ped(standin::kLucia, lucia);
    game_.set_played(lucia);
    game_.dress(lucia, standin::outfit_of({standin::tshirt()}));

    // Read while the plug-in isn't loaded yet, so these are the game's own bytes. The pose routine
    // is left out on purpose: its patch outlives a copy of the plug-in, and pose_patch_ follows it
    // instead.
    for (auto [name, offset, length] :
         {std::tuple{"setter", standin::kBodySetterOffset, sizeof standin::kBodySetterPrologue},
          std::tuple{"level report thunk", standin::kLevelReportThunkOffset,
                     standin::kLevelReportThunkSize},
          std::tuple{"pause menu row", standin::kPauseRowOffset, sizeof standin::kPauseRowStart},
          std::tuple{"page weight", standin::kPageWeightOffset, sizeof standin::kPageWeightStart},
          std::tuple{"face layer's routine", standin::kSendAgainBodyOffset,
                     sizeof standin::kSendAgainBodyStart}})
        sites_.push_back({name, offset, bytes_at(game_, offset, length)});
    imports_ = standin::create_file_imports();

    // The setter's threads belong to game_ and not to a CallStorm, which is why calls and
    // stop_calling treat them apart from the others.
    if (threads.setter > 0)
        game_.start_setter_storm(threads.setter);
    // A call succeeds only if the routine's own answer, kStored, comes back through the hook.
    // finish compares these successes with the calls made.
    level_callers_ =
        std::make_unique<CallStorm>(threads.level_report, standin::mark_stat_storm_thread, [this] {
            return report_.set_stat(standin::kStatOwners[standin::kLucia], standin::kStaminaStat,
                                    50, 0) == standin::LevelReport::kStored;
        });
    menu_callers_ = std::make_unique<CallStorm>(threads.pause_menu, nullptr, [this] {
        return !menu_.draw_here(kPausePage).body_fat.empty();
    });
    file_callers_ = std::make_unique<CallStorm>(threads.file_open, nullptr,
                                                [this] { return open_save_file(save_file_); });
    game_.faces().set_recording(false);
    // The send gives no answer to judge, so each call reports success. Whether it arrived is seen
    // from the routine's own counter in calls.
    face_callers_ = std::make_unique<CallStorm>(threads.face_sends, nullptr, [this] {
        game_.faces().send_face_again(standin::kLucia, 0);
        return true;
    });
    // frames also calls run_frame, on the thread driving the rounds, so game frames may overlap
    // there with the ones run here.
    game_frames_ = std::make_unique<CallStorm>(threads.game_frames, nullptr, [this] {
        game_.run_frame();
        return true;
    });
}

// A run can break off with the plug-in still loaded or started, so the teardown is done here as
// well. The callers stop first, so that none is inside the game or a hook while the members they
// use through the captured pointer are destroyed.
PluginScene::~PluginScene() {
    stop_calling();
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
    // init answers 0 for success; any other value ends the run at the caller.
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

// Goes through the log from the mark to its end. Both runs call it after the shut-down, so fault
// lines from taking the hooks out count as well as those from putting them in.
void PluginScene::check_started_lines(StressRun& run, std::size_t mark, long round) const {
    const std::vector<std::string> lines = host_.log_texts();
    bool setter_hooked = false;
    bool level_report_hooked = false;
    bool pose_hooked = false;
    bool face_hooked = false;
    for (std::size_t at = mark; at < lines.size(); ++at) {
        const std::string& line = lines[at];
        setter_hooked = setter_hooked || line == kSetterHooked;
        level_report_hooked = level_report_hooked || line == kLevelReportHooked;
        // Only the beginning is compared, because the line goes on after "(stub "; the other three
        // lines must match in full.
        pose_hooked = pose_hooked || line.starts_with(kPoseHooked);
        face_hooked = face_hooked || line == kFaceHooked;
        // Each matching part gives a finding of its own: a line with both "failed" and "could not"
        // is reported twice.
        for (const char* words : kFaultWords)
            if (line.find(words) != std::string::npos)
                run.finding("round %ld: logged \"%s\"", round, line.c_str());
    }
    if (!setter_hooked)
        run.finding("round %ld: the setter was not hooked", round);
    if (!level_report_hooked)
        run.finding("round %ld: the level report was not hooked", round);
    if (!face_hooked)
        run.finding("round %ld: the face layer's routine was not hooked", round);
    // Later copies take the first one's pose stub over, already patched in.
    if (round == 0 && !pose_hooked)
        run.finding("round %ld: the pose routine was not hooked", round);
    // A second pose hook line would mean that a later start patched the routine anew instead of
    // using the stub already there.
    if (round > 0 && pose_hooked)
        run.finding("round %ld: the pose routine was hooked again", round);
}

// To be called only after a shut-down, since a started plug-in has its hooks in these sites. It
// changes the scene too: it keeps the pose patch and the count of pinned copies for later rounds.
void PluginScene::check_game_as_before(StressRun& run, long round) {
    for (const WrittenBackSite& site : sites_)
        if (bytes_at(game_, site.offset, site.bytes.size()) != site.bytes)
            run.finding("round %ld: the %s's bytes are not the game's", round, site.name);
    if (standin::create_file_imports() != imports_)
        run.finding("round %ld: the CreateFileW imports are not the system's", round);
    const std::vector<std::uint8_t> pose =
        bytes_at(game_, standin::kPoseRoutineOffset, kPoseRoutineLength);
    // The first call has nothing to compare with and takes the bytes as it finds them; from then
    // on they must stay the same.
    if (pose_patch_.empty())
        pose_patch_ = pose;
    else if (pose != pose_patch_)
        run.finding("round %ld: the pose routine's patch changed", round);

    const std::vector<std::string> lines = host_.log_texts();
    // The position is kept between calls, so each log line is counted once: if one call ends at 40
    // lines, the next begins at index 40. pins_ never goes down, because a copy that stays in
    // memory is still mapped in later rounds.
    for (; pins_counted_to_ < lines.size(); ++pins_counted_to_)
        if (lines[pins_counted_to_].starts_with(kPinned))
            ++pins_;
    // GetModuleHandleW adds no reference, so asking doesn't keep the module mapped. The comparison
    // is made only while the host has no copy loaded. Then mapped with pins_ at 0 is a copy that
    // stayed silently, and not mapped with pins_ at 1 is one that announced it would stay and
    // went.
    const bool mapped = GetModuleHandleW(L"Ampleform.asi") != nullptr;
    if (!host_.loaded() && mapped != (pins_ > 0))
        run.finding(mapped ? "round %ld: the unloaded copy stayed without saying so"
                           : "round %ld: the copy said it stays, and went",
                    round);
}

void PluginScene::change_stage(bool up) {
    host_.press("Ampleform Tools", up ? "Gain One Stage" : "Lose One Stage");
}

void PluginScene::check_state_file(StressRun& run, long round, int extra) const {
    const std::string text = data_.read("state.ini");
    // The line end is part of the search, so that a shorter number can't match a longer one:
    // "lucia.extra=1" alone would be found in "lucia.extra=10". In the lifecycle run the stage
    // goes from 10 up to 11 in round 0 and back to 10 in round 1.
    const std::string line = "lucia.extra=" + std::to_string(extra) + "\r\n";
    if (text.find("lucia.vanilla=2\r\n") == std::string::npos ||
        text.find(line) == std::string::npos || !text.ends_with("\r\n"))
        run.finding("round %ld: state.ini isn't whole with Lucia's %d extra stages", round, extra);
    if (std::filesystem::exists(data_.path() / "state.ini.new"))
        run.finding("round %ld: a state.ini.new was left", round);
}

void PluginScene::pause(std::chrono::milliseconds length) {
    // The menu's Lucia is a ped of its own, apart from the played one; her id is kept for
    // end_pause. The sleep holds up the thread that would run the plug-in's frames, and so no tick
    // comes.
    menu_lucia_ = game_.open_pause_menu(kHigh, kHigh)[standin::kLucia];
    std::this_thread::sleep_for(length);
}

void PluginScene::end_pause(StressRun& run, long round) {
    constexpr std::uint32_t kBellyFat = 0xEFC858C0;
    constexpr float kGamesBellyAtHigh = 0.3f;
    // Read before the menu closes, while its ped is still there. A belly of 0.32 is within 0.05 of
    // the game's 0.3 and gives a finding, 0.9 passes, and no value at all is a finding too.
    const std::optional<float> belly = game_.ped_body_value(menu_lucia_, kBellyFat);
    if (!belly || std::fabs(*belly - kGamesBellyAtHigh) < 0.05f)
        run.finding("round %ld: the pause menu's Lucia kept the game's body", round);
    game_.close_pause_menu();
}

CallCounts PluginScene::calls() const {
    return {{{"body setter", game_.storm_calls_made(), game_.storm_calls()},
             {"level report", level_callers_->made(), report_.storm_calls()},
             {"pause menu", menu_callers_->made(), menu_.pages_drawn()},
             {"CreateFileW", file_callers_->made(), file_callers_->came_back()},
             {"face layer's routine", face_callers_->made(), game_.faces().routine_calls()}}};
}

void PluginScene::stop_calling() {
    game_frames_->stop();
    menu_callers_->stop();
    file_callers_->stop();
    face_callers_->stop();
    level_callers_->stop();
    game_.stop_setter_storm();
}

int PluginScene::finish(StressRun& run, const RoundTimes& times) {
    times.print(run);
    run.figure("%ld rounds ended with the copy kept in memory", pins_);
    // Must come before any count is read below; finish may be followed by the destructor, which
    // stops the callers once more.
    stop_calling();
    run.figure("%llu game frames ran meanwhile, each posing every skeleton",
               static_cast<unsigned long long>(game_frames_->made()));
    for (const RoutineCalls& routine : calls()) {
        run.figure("%s: %llu calls made, %llu arrived", routine.routine,
                   static_cast<unsigned long long>(routine.made),
                   static_cast<unsigned long long>(routine.arrived));
        if (routine.made != routine.arrived)
            run.finding("%s: %llu calls made but %llu arrived", routine.routine,
                        static_cast<unsigned long long>(routine.made),
                        static_cast<unsigned long long>(routine.arrived));
    }
    // Arriving isn't enough for these two: the routine's counter shows that it was reached,
    // came_back that its result got through the hook intact.
    if (level_callers_->came_back() != level_callers_->made())
        run.finding("level report: a call came back without the routine's answer");
    if (menu_callers_->came_back() != menu_callers_->made())
        run.finding("pause menu: a page came back without its Body Fat row");
    return run.finish();
}

} // namespace ampleform::stress
