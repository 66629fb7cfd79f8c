// ampleform_demo: Ampleform.asi in the stand-in game, as a player would meet
// it. The prepared data folders are copied into a fresh data folder, Lucia is
// played with the body the game gives her at High, the plug-in is loaded and
// started, shapes her body while the game keeps applying its own, the Tools
// page is used for a while, the game draws its pause menu and Fitness app, the
// fitness records are found, the game saves into a slot, a night with a gain
// passes and the slot is loaded again, Jason and a copy of her come along, the
// game pauses, the plug-in is shut down, and what it showed and wrote and what
// became of her body is printed.
#include "arm_motion.h"
#include "data_folder_copy.h"
#include "fitness_app.h"
#include "fitness_records.h"
#include "game.h"
#include "game_night.h"
#include "game_saves.h"
#include "level_report.h"
#include "pause_menu.h"
#include "report.h"
#include "scenario.h"
#include "shown_body.h"
#include "shown_skeleton.h"
#include "taproot_game.h"
#include "text_system.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <iostream>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace standin::demo {
namespace {

constexpr const char* kMain = "Ampleform";
constexpr const char* kTools = "Ampleform Tools";
constexpr const char* kClothes = "Ampleform Clothes";
constexpr const char* kStateFile = "state.ini";
constexpr const char* kSavesFile = "saves.ini";
constexpr int kMedium = 1;
constexpr int kHigh = 2; // the game's level for her in the prepared state.ini
constexpr int kSaveSlot = 3;
constexpr std::uint32_t kRowCapacity = 256;
constexpr float kSameValue = 1e-5f;

std::string in_quotes(std::string_view text) {
    return std::string(1, '"').append(text).append(1, '"');
}

// The index of the item on a choice row; fails the step when it is not offered.
std::int32_t item_index(const Host& host, const char* page, const char* label,
                        const std::string& item) {
    const auto row = host.find_row(page, label);
    require(row.has_value(), in_quotes(page) + " has no " + in_quotes(label) + " row");
    const auto found = std::ranges::find(row->items, item);
    require(found != row->items.end(), in_quotes(label) + " offers no " + in_quotes(item));
    return static_cast<std::int32_t>(found - row->items.begin());
}

void press(Host& host, const char* page, const char* label) {
    require(host.press(page, label), in_quotes(page) + " has no " + in_quotes(label) + " button");
}

void flip(Host& host, const char* page, const char* label, bool on) {
    require(host.flip(page, label, on),
            in_quotes(page) + " has no " + in_quotes(label) + " toggle");
}

void pick(Host& host, const char* page, const char* label, const std::string& item) {
    require(host.pick(page, label, item_index(host, page, label, item)).has_value(),
            in_quotes(label) + " cannot be picked");
}

std::string row_text(Host& host, const char* page, const char* label) {
    const auto drawn = host.draw_text(page, label, kRowCapacity);
    require(drawn.has_value(), in_quotes(page) + " has no " + in_quotes(label) + " text row");
    return drawn->text;
}

bool row_shows(Host& host, const char* page, const char* label, std::string_view part) {
    return row_text(host, page, label).find(part) != std::string::npos;
}

bool logged_line_starting(const Scenario& scenario, std::string_view start) {
    return std::ranges::any_of(scenario.now().log,
                               [&](const std::string& line) { return line.starts_with(start); });
}

void require_logged(const Scenario& scenario, std::string_view start) {
    require(logged_line_starting(scenario, start),
            "the log has no line " + in_quotes(std::string(start) + "..."));
}

bool same_body(const BodyValues& one, const BodyValues& other) {
    return one.size() == other.size() && std::ranges::all_of(one, [&](const auto& entry) {
               const auto found = other.find(entry.first);
               return found != other.end() && std::fabs(found->second - entry.second) <= kSameValue;
           });
}

// The game's side of a day, a night and a load: its fitness records, the
// level report it sets her fat level through, its night and its saves.
struct GameDays {
    explicit GameDays(Game& game) : report(game.image()), night(records, report), saves(game) {}

    LevelReport report; // its thunk in place before the plug-in checks it
    FitnessRecords records;
    GameNight night;
    GameSaves saves; // its save thread opens files through the import the plug-in hooks
};

// The game's own screens: its texts, its pause menu and its Fitness app.
struct GameScreens {
    explicit GameScreens(Game& game)
        : texts(game.image()), menu(game.image(), texts), fitness(texts) {}

    TextSystem texts; // its routines in place before the plug-in looks for them
    PauseMenu menu;
    FitnessApp fitness;
};

// Both screens name her stage, and the pause menu shows its weight.
void open_the_games_screens(Scenario& scenario, Host& host, const GameScreens& screens) {
    constexpr std::uint32_t kHerPounds = 150; // the game's number for her at High
    PauseScreen page;
    std::string line;
    scenario.step("the game draws its pause menu and its Fitness app on threads of its own, then "
                  "play one frame",
                  [&] {
                      page = screens.menu.draw({kHerPounds, kHigh});
                      line = screens.fitness.draw_body_line(kHigh);
                      std::cout << "    pause menu   weight " << page.weight << " lb (the game's "
                                << kHerPounds << "), Body Fat: " << page.body_fat << '\n'
                                << "    Fitness app  " << line << '\n';
                      scenario.run_frames(1);
                  });
    const std::string stage = row_text(host, kMain, "Fat");
    require(page.body_fat == stage,
            "the pause menu's Body Fat row does not show " + in_quotes(stage));
    require(line == "Body Fat: " + stage, "the Fitness app does not show " + in_quotes(stage));
    require(page.weight != kHerPounds, "the pause menu shows the game's own weight");
    require_logged(scenario, "pause menu: Body Fat shows the stage (");
}

// The records appear, a save is written, a night brings a gain at High and the
// save is loaded again; ends with the new ped the load brought played in her
// place, which it returns.
PedId play_a_night_and_an_older_slot(Scenario& scenario, Host& host, Game& game, PedId lucia,
                                     GameDays& days) {
    scenario.step("the fitness script writes its records; play until the next search finds them",
                  [&] {
                      days.records.place(kJason, {kMedium, 2, 0, false});
                      days.records.place(kLucia, {kHigh, 1, 0, false});
                      // A search runs on a thread of its own, in real time, and the one
                      // after a search that found none is due 30 s on; the one still
                      // running may have begun before the records were there.
                      constexpr int kMostFrames = 400;
                      constexpr int kMostWaits = 6000; // of 10 ms
                      int frames = 0;
                      int waits = 0;
                      while (!row_text(host, kMain, "Game Record").starts_with("Lucia: High") &&
                             frames < kMostFrames && waits < kMostWaits) {
                          if (row_shows(host, kMain, "Game Record", "looking")) {
                              std::this_thread::sleep_for(std::chrono::milliseconds(10));
                              ++waits;
                          } else {
                              scenario.run_frames(1);
                              ++frames;
                          }
                      }
                  });
    require_logged(scenario, "fitness records: Lucia found, ");
    require(row_text(host, kMain, "Game Record").starts_with("Lucia: High"),
            "the Game Record row does not show Lucia's record");

    scenario.step("the game saves into slot 3, then play four frames", [&] {
        days.saves.save(kSaveSlot);
        scenario.run_frames(4);
    });
    require_logged(scenario, "save slot 3 written: stages kept with it");
    print_text_file(kSavesFile, scenario.now().files, std::cout);
    const std::string levels_saved = row_text(host, kMain, "Levels");
    const BodyValues body_saved = scenario.now().body;

    scenario.step("the day's fitness script sets Lucia's change tonight to +1, then play four "
                  "frames",
                  [&] {
                      days.records.set_change_tonight(kLucia, +1);
                      scenario.run_frames(4);
                  });
    require(row_shows(host, kMain, "Game Record", "(+1 tonight)"),
            "the Game Record row does not show the change tonight");

    scenario.step("the night, on the game's thread, then play four frames", [&] {
        days.night.run();
        scenario.run_frames(4);
    });
    require_logged(scenario,
                   "Lucia: the game went High -> Max at night: held at High, extra +1 -> ");
    require(days.report.stat(kStatOwners[kLucia], kFatLevelStat) == kHigh,
            "the game's own level for Lucia is not High after the night");
    require(!same_body(scenario.now().body, body_saved), "the night left Lucia's body as it was");

    scenario.step("the game loads slot 3: a lone read, a quiet moment, then play four frames", [&] {
        days.saves.load(kSaveSlot);
        // A read stands alone once the game has read nothing for 750 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        scenario.run_frames(4);
    });
    require_logged(scenario, "save slot 3 read alone: a load if the world reloads");

    PedId reloaded = kNoPed;
    scenario.step(
        "the world reloads: her ped gone, a new one for her played; then play four frames", [&] {
            game.remove_ped(lucia); // the world she was played in is gone
            reloaded = days.saves.reload_world(kLucia, kHigh);
            scenario.follow(reloaded);
            scenario.run_frames(4);
        });
    require_logged(scenario, "save slot 3 loaded: ");
    require(row_text(host, kMain, "Save") == "slot 3", "the Save row does not show slot 3");
    require(row_text(host, kMain, "Levels") == levels_saved,
            "Lucia's stages did not come back from slot 3");
    require(same_body(scenario.now().body, body_saved),
            "the new ped does not have the body Lucia had when slot 3 was saved");
    return reloaded;
}

// Jason comes along and the game makes a copy of Lucia: both have their
// stages' bodies. Then the game pauses: the plug-in's tick stands still while
// the game goes on posing, and its pause menu builds a Lucia and a Jason of
// its own, which the pose hook shapes; the tick says so once it runs again.
void play_both_characters_and_a_pause(Scenario& scenario, Game& game, PedId lucia) {
    PedId jason = kNoPed;
    PedId twin = kNoPed;
    scenario.step("Jason comes along (the game built him at Medium, his level) and the game "
                  "makes a copy of Lucia; play eight frames",
                  [&] {
                      jason = game.add_ped({kJasonModelHash, BodyOf::jason, kMedium});
                      game.set_character_ped(kJason, jason);
                      twin = game.add_ped({kLuciaModelHash, BodyOf::lucia, kHigh});
                      scenario.run_frames(8);
                  });
    require_logged(scenario, "Jason is here too: ped ");
    require_logged(scenario, "twin of Lucia found: ped ");
    print_body_table("Lucia's twin: what the game gave it, and what it has now",
                     body_of_game(game, twin), body_now(game, twin), std::cout);
    print_body_table("Jason: what the game gave him, and what he has now",
                     body_of_game(game, jason), body_now(game, jason), std::cout);
    require(same_body(body_now(game, twin), body_now(game, lucia)),
            "Lucia's twin does not have her body");

    std::array<PedId, 2> menu{};
    scenario.step("the game pauses: its pause menu builds its own Jason and Lucia at their levels, "
                  "and the game poses them for 0.8 s with no frame of the plug-in",
                  [&] {
                      menu = game.open_pause_menu(kMedium, kHigh);
                      const auto end =
                          std::chrono::steady_clock::now() + std::chrono::milliseconds(800);
                      while (std::chrono::steady_clock::now() < end) {
                          scenario.run_game_frames(1);
                          std::this_thread::sleep_for(std::chrono::milliseconds(10));
                      }
                  });
    print_body_table("The pause menu's Lucia: what the game built, and what she has now",
                     body_of_game(game, menu[kLucia]), body_now(game, menu[kLucia]), std::cout);
    require(same_body(body_now(game, menu[kLucia]), body_now(game, lucia)),
            "the pause menu's Lucia does not have her stage's body");

    scenario.step("the game goes on and the pause menu closes; play four frames", [&] {
        scenario.run_frames(1);
        game.close_pause_menu();
        scenario.run_frames(3);
    });
    require_logged(scenario, "pause menu: 2 of its characters shaped");
}

// Lucia dresses in a t-shirt and jeans: the garments are recognised, and with
// sizes given on the Clothes page the fit moves the t-shirt off her grown body
// and takes her belly in under it, on the game's pose threads.
void play_a_stretch_in_clothes(Scenario& scenario, Host& host, Game& game, PedId lucia) {
    constexpr const char* kTop = "GM_U01_C_Spine1_CF";
    scenario.step("Lucia puts on a t-shirt and jeans, then play four frames", [&] {
        game.dress(lucia, outfit_of({tshirt(), jeans()}));
        scenario.run_frames(4);
    });
    require_logged(scenario, "clothes: pose hook in place (stub ");
    require_logged(scenario, "clothes: Lucia stage High 2: ");
    require(row_text(host, kClothes, "Top").starts_with("p_lucia_tshirt_fb1_005"),
            "the Clothes page does not name her t-shirt");
    require(row_text(host, kClothes, "Bottoms").starts_with("p_lucia_pants_fb1_012"),
            "the Clothes page does not name her jeans");
    print_bone_table("Lucia's bones at the built-in sizes of a t-shirt and of jeans", game, lucia,
                     std::cout);

    scenario.step("on the Clothes page, \"Top Size\" to 6 and \"Belly Under Top\" to 30, then "
                  "play four frames",
                  [&] {
                      require(host.move_float_slider(kClothes, "Top Size", 6),
                              "the Clothes page has no \"Top Size\" slider");
                      require(host.move_float_slider(kClothes, "Belly Under Top", 30),
                              "the Clothes page has no \"Belly Under Top\" slider");
                      scenario.run_frames(4);
                  });
    require(fit_move(game, lucia, kTop) > 0, "the fit left her t-shirt as the game posed it");
    require(fit_move(game, lucia, "BM_Stomach") > 0, "the fit left her belly as the game posed it");
    require(row_text(host, kMain, "Clothes Fit Now").starts_with("off the body "),
            "the Clothes Fit Now row does not show the fit");
    print_bone_table("Lucia's bones with the t-shirt 6 % larger and her belly 30 % in under it",
                     game, lucia, std::cout);

    scenario.step("the game poses her twice more, with no frame of the plug-in",
                  [&] { scenario.run_game_frames(2); });
    require(fit_move(game, lucia, kTop) > 0, "the fit did not follow the game's own poses");
}

// Lucia walks off and stops, at her high stage: her belly lags behind as she
// walks and swings back to rest once she stands, on the game's pose threads
// at the pace the game plays; the game swings her arms as she walks, in
// against her hips and forward, and the fit turns them out and off her hips.
void play_a_walk_and_a_stop(Scenario& scenario, Game& game, PedId lucia) {
    constexpr const char* kLowBelly = "BM_Stomach_low";
    constexpr int kWalking = 18;
    constexpr int kStanding = 36;
    constexpr auto kPace = std::chrono::milliseconds(33);
    constexpr float kStride = 1.4f * 0.033f; // metres a frame at a walk
    constexpr float kMillimetres = 1000;
    std::vector<WalkFrame> frames;
    // A stride of 12 frames: each arm swings forward and back, and in across
    // the hip as it passes it, the right one half a stride after the left.
    constexpr float kStrideFrames = 12;
    const auto swing_at = [&](int frame, float side_phase) {
        const float phase = 2 * std::numbers::pi_v<float> * (frame / kStrideFrames + side_phase);
        return ArmSwing{-12 * (0.5f + 0.5f * std::cos(phase)), 25 * std::sin(phase), 10};
    };
    const auto paced_frame = [&](float walked, std::optional<int> stride_frame) {
        const ArmSwing left = stride_frame ? swing_at(*stride_frame, 0) : ArmSwing{};
        const ArmSwing right = stride_frame ? swing_at(*stride_frame, 0.5f) : ArmSwing{};
        // She faces -y.
        game.move(lucia, arms_moved(game.skeleton(lucia), left, right, {0, -walked, 0}));
        std::this_thread::sleep_for(kPace);
        scenario.run_frames(1);
    };
    scenario.step("Lucia stands for 36 frames at the game's pace, walks for 18, then stands for 36",
                  [&] {
                      for (int i = 0; i < kStanding; ++i)
                          paced_frame(0, std::nullopt);
                      const Float3 at_rest = fit_offset(game, lucia, kLowBelly);
                      float walked = 0;
                      for (int i = 0; i < kWalking + kStanding; ++i) {
                          const bool walking = i < kWalking;
                          walked += walking ? kStride : 0;
                          paced_frame(walked, walking ? std::optional<int>(i) : std::nullopt);
                          // How far forward of where it rests, the way she faces.
                          const float belly = at_rest[1] - fit_offset(game, lucia, kLowBelly)[1];
                          const float swung_out = walking ? swing_at(i, 0).out : 0;
                          frames.push_back({walking, swung_out, arm_turn_degrees(game, lucia),
                                            belly * kMillimetres});
                      }
                  });
    print_walk_table("Lucia's left arm and her lower belly along the way she walks, frame by frame",
                     frames, std::cout);
    float largest = 0;
    for (int i = 0; i < kWalking; ++i)
        largest = std::max(largest, std::fabs(frames[static_cast<std::size_t>(i)].belly_mm));
    require(largest > 1, "her belly did not swing as she walked");
    require(std::fabs(frames.back().belly_mm) < 0.5f, "her belly did not settle once she stood");
}

void print_header(const std::wstring& plugin, const DataFolderCopy& data,
                  const std::vector<std::filesystem::path>& sources) {
    std::cout << "Ampleform in the stand-in game\n"
              << "    plug-in      " << std::filesystem::path(plugin).string() << '\n'
              << "    game image   " << getGameBase() << ", as getGameBase gives it\n"
              << "    played       Lucia, with the body the game built for her at High\n"
              << "    data folder  " << data.host_form() << '\n'
              << "    copied from ";
    for (const auto& source : sources) {
        std::cout << ' ' << source.string();
    }
    std::cout << "\n\n";
}

int play(const std::vector<std::filesystem::path>& sources) {
    const DataFolderCopy data(sources);
    Game game; // before the plug-in, which finds the game when it starts
    GameDays days(game);
    const GameScreens screens(game);
    const PedId lucia = game.add_ped({kLuciaModelHash, BodyOf::lucia, kHigh});
    game.set_character_ped(kLucia, lucia);
    game.set_played(lucia);
    Host host;
    host.set_data_folder(data.host_form());
    const std::wstring plugin = beside_executable(L"Ampleform.asi");
    print_header(plugin, data, sources);

    // Each step's checks look at what it changed, once that is printed.
    Scenario scenario(host, game, lucia, data.path(), std::cout);
    ampleform::PluginInfo identity{};
    scenario.step("load Ampleform.asi and ask for its identity", [&] {
        require(host.load(plugin), "Ampleform.asi does not load as a Kindler plug-in");
        const int result = host.info(&identity);
        require(result == 0, "kindler_addon_info returned " + std::to_string(result));
    });
    scenario.step("start it", [&] {
        const int result = host.init();
        require(result == 0, "kindler_addon_init returned " + std::to_string(result));
    });
    require_logged(scenario, "Lucia's body at Max, default: ");

    scenario.step("play four frames, the game applying its bodies after each",
                  [&] { scenario.run_frames(4); });
    require_logged(scenario, "bound to game image ");
    require_logged(scenario, "body values go in as the game writes them (setter hooked)");
    require_logged(scenario, "played ped is Lucia");
    require_logged(scenario, "Lucia: stage ");
    const BodyValues shaped = scenario.now().body;
    require(!same_body(shaped, scenario.body_of_game()), "Lucia's body is still the game's own");

    scenario.step("the game applies its bodies four more times, with no frame of the plug-in",
                  [&] { scenario.run_game_frames(4); });
    print_body_table("Lucia's body: what the game sets every frame, and what she has now",
                     scenario.body_of_game(), scenario.now().body, std::cout);
    require(same_body(scenario.now().body, shaped),
            "the game's own writes changed Lucia's body: the setter hook did not hold it");

    scenario.step("press \"Gain One Stage\" on the Tools page, then play four frames", [&] {
        press(host, kTools, "Gain One Stage");
        scenario.run_frames(4);
    });
    const BodyValues one_stage_more = scenario.now().body;
    require(!same_body(one_stage_more, shaped), "a stage more left Lucia's body as it was");
    open_the_games_screens(scenario, host, screens);

    scenario.step("flip \"Preview\" on at \"Max\", then play four frames", [&] {
        flip(host, kTools, "Preview", true);
        pick(host, kTools, "Preview Stage", "Max");
        scenario.run_frames(4);
    });
    require(!same_body(scenario.now().body, one_stage_more),
            "the previewed stage left Lucia's body as it was");

    scenario.step("flip \"Preview\" off, then play four frames", [&] {
        flip(host, kTools, "Preview", false);
        scenario.run_frames(4);
    });
    require(same_body(scenario.now().body, one_stage_more),
            "Lucia's body did not go back to her stage after the preview");

    play_a_stretch_in_clothes(scenario, host, game, lucia);
    play_a_walk_and_a_stop(scenario, game, lucia);

    scenario.step("play twelve frames, longer than the 2 s between two state writes",
                  [&] { scenario.run_frames(12); });

    const PedId reloaded = play_a_night_and_an_older_slot(scenario, host, game, lucia, days);
    play_both_characters_and_a_pause(scenario, game, reloaded);
    const std::vector<ShownPage> pages = scenario.now().pages; // the menu goes with the plug-in

    scenario.step("shut it down and unload it", [&] {
        host.shutdown();
        host.unload();
    });
    require(same_body(scenario.now().body, scenario.body_of_game()),
            "Lucia did not get the game's own body back");

    scenario.step("the game applies its bodies once more, with the plug-in gone",
                  [&] { scenario.run_game_frames(1); });
    require(same_body(scenario.now().body, scenario.body_of_game()),
            "the game's own writes do not reach Lucia's body");

    print_identity(identity, std::cout);
    print_entries("Log, in order", scenario.now().log, std::cout);
    print_entries("Notices", scenario.now().notices, std::cout);
    print_pages(pages, std::cout);
    print_text_file(kStateFile, scenario.now().files, std::cout);
    return 0;
}

} // namespace
} // namespace standin::demo

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: ampleform_demo DATA_FOLDER...\n"
                     "Copies the folders' contents, in order, into a fresh data folder and "
                     "plays a stretch of game with Ampleform.asi in the stand-in.\n";
        return 2;
    }
    try {
        return standin::demo::play({argv + 1, argv + argc});
    } catch (const std::exception& failure) {
        std::cout.flush();
        std::cerr << "ampleform_demo: " << failure.what() << '\n';
        return 1;
    }
}
