// The game's pause menu in the stand-in game, drawn on game threads while the
// plug-in runs: the weight of the stage and the Body Fat row naming it.
#include "game_texts_fixture.h"
#include "support/spoiled_routine.h"

#include <algorithm>
#include <thread>

namespace ampleform::testing {
namespace {

constexpr const char* kRowFailed =
    "pause menu: game+44CC9A0 isn't what 1.0.2.1 has: Body Fat stays the game's";
constexpr const char* kWeightFailed = "the page's weight: game+37589B0 isn't what 1.0.2.1 has: the "
                                      "pause menu shows the game's weight";

// The line of a weight entry of the stand-in's page: its data holds its kind
// in the third word and the weight record's address in the last two.
std::string weight_line(int shown, int new_weight, std::uint32_t data_kind, std::uintptr_t record) {
    char line[256];
    std::snprintf(line, sizeof line,
                  "the page's weight: %d lb shown as %d (values 0 0 %X 0 | 0 0 0 0 | 0 0 %X %X)",
                  shown, new_weight, data_kind, static_cast<std::uint32_t>(record),
                  static_cast<std::uint32_t>(record >> 32));
    return line;
}

long weight_lines(const std::vector<std::string>& log) {
    return std::ranges::count_if(
        log, [](const std::string& line) { return line.starts_with("the page's weight: "); });
}

std::vector<std::uint8_t> code_at(const standin::Game& game, std::uint64_t offset,
                                  std::size_t length) {
    const auto* code = reinterpret_cast<const std::uint8_t*>(game.image().at(offset));
    return {code, code + length};
}

TEST_F(GameTextsTest, ThePauseMenuShowsTheStagesWeightAndName) {
    play_high_1();
    const standin::PauseScreen page = pause_page();
    EXPECT_EQ(page.weight, kLuciasHigh1Pounds);
    EXPECT_EQ(page.pounds_after, kLuciasPounds) << "the game keeps its own number";
    EXPECT_EQ(page.body_fat, "High 1");
    EXPECT_EQ(page.stamina, "Stamina: Fit");
    frames(1);
    EXPECT_TRUE(logged(weight_line(150, 225, 1, page.weight_record)));
    EXPECT_TRUE(logged("pause menu: Body Fat shows the stage (1 rows so far)"));
    EXPECT_FALSE(logged(kRowFailed));
    EXPECT_FALSE(logged(kWeightFailed));
    EXPECT_EQ(texts.unlocked_lookups(), 0);
}

// Each page the weight routine builds gives one entry, unless it brings the
// same pair as the one before; only the first eight are logged.
TEST_F(GameTextsTest, ThePagesWeightsAreLoggedOnceEachUpToEight) {
    play_high_1();
    const standin::PauseScreen other_data =
        menu.draw({kLuciasPounds, kHigh, standin::PageKind::other_data});
    menu.draw({kLuciasPounds, kHigh, standin::PageKind::no_weight_record}); // the same pair
    const standin::PauseScreen other_type =
        menu.draw({kLuciasPounds, kHigh, standin::PageKind::other_record_type});
    menu.draw({kLuciasPounds, kHigh, standin::PageKind::other_page}); // no entry
    const standin::PauseScreen stats = pause_page();
    pause_page();
    frames(1);
    EXPECT_TRUE(logged(weight_line(-1, 0, 2, other_data.weight_record)));
    EXPECT_TRUE(logged(weight_line(-1, static_cast<int>(0x80000004), 1, other_type.weight_record)));
    EXPECT_TRUE(logged(weight_line(150, 225, 1, stats.weight_record)));
    EXPECT_EQ(weight_lines(host.log_texts()), 3);

    for (std::uint32_t pounds = 100; pounds < 110; ++pounds)
        menu.draw({pounds, kHigh});
    frames(2);
    EXPECT_EQ(weight_lines(host.log_texts()), 8);
}

TEST_F(GameTextsTest, TheRowIsGivenBackFiveSecondsAfterItWasLastNamed) {
    play_high_1();
    pause_page();
    frames(1);
    ASSERT_EQ(row_text(), "High 1");
    frames(19);
    EXPECT_EQ(row_text(), "High 1") << "4.75 seconds after";
    frames(1);
    EXPECT_EQ(row_text(), "Curvy");
    EXPECT_EQ(pause_page().body_fat, "High 1") << "and named the next time it is drawn";
    frames(1);
    EXPECT_TRUE(logged("pause menu: Body Fat shows the stage (2 rows so far)"));
}

TEST_F(GameTextsTest, SwitchedOffThePauseMenuShowsTheGamesOwn) {
    play_high_1();
    const struct {
        const char* toggle;
        std::uint32_t weight;
    } cases[] = {{"Enabled", kLuciasPounds}, {"Stage Names In Fitness App", kLuciasHigh1Pounds}};
    for (const auto& c : cases) {
        host.flip(kMain, c.toggle, false);
        frames(1);
        const standin::PauseScreen page = pause_page();
        EXPECT_EQ(page.weight, c.weight) << c.toggle;
        EXPECT_EQ(page.body_fat, "High") << c.toggle;
        host.flip(kMain, c.toggle, true);
        frames(1);
        EXPECT_EQ(pause_page().body_fat, "High 1") << c.toggle;
    }
}

// A routine of the menu that isn't build 1.0.2.1's, or that another mod
// hooked first: its line, and everything else goes on.
TEST_F(GameTextsTest, AMenuRoutineThatIsntTheGamesKeepsOnlyItsHookOut) {
    play_lucia(kHigh, 6);
    const struct {
        const char* what;
        std::uint64_t routine;
        Spoiling spoiling;
        const char* line;
        std::uint32_t weight;
    } cases[] = {
        {"row, another build", standin::kPauseRowOffset, {14, 0}, kRowFailed, kLuciasHigh1Pounds},
        {"row, another mod", standin::kPauseRowOffset, {0, 6}, kRowFailed, kLuciasHigh1Pounds},
        {"weight, another build",
         standin::kPageWeightOffset,
         {15, 0},
         kWeightFailed,
         kLuciasPounds},
        {"weight, another mod", standin::kPageWeightOffset, {0, 7}, kWeightFailed, kLuciasPounds},
    };
    for (const auto& c : cases) {
        const SpoiledRoutine spoiled(game, c.routine, c.spoiling);
        start();
        frames(2);
        EXPECT_TRUE(logged(c.line)) << c.what;
        EXPECT_TRUE(logged("body values go in as the game writes them (setter hooked)")) << c.what;
        const standin::PauseScreen page = pause_page();
        EXPECT_EQ(page.weight, c.weight) << c.what;
        EXPECT_EQ(page.body_fat, "High") << c.what;
        EXPECT_EQ(fitness_line(), "Body Fat: High 1") << c.what;
        stop();
    }
}

// Another mod hooks a menu routine over ours: its hook stays, and the game
// draws through both until we are gone and after.
TEST_F(GameTextsTest, AnotherModsHookOverOursIsLeftInPlace) {
    play_high_1();
    constexpr std::size_t kOurRegisterLoad = 10;
    PassingModHook other(game.address(standin::kPauseRowOffset), kOurRegisterLoad);
    EXPECT_EQ(pause_page().body_fat, "High 1") << "theirs leads to ours";
    host.shutdown();
    EXPECT_TRUE(logged("game+44CC9A0 was hooked over by another mod: its hook is left in place "
                       "and ours passes through"));
    EXPECT_EQ(row_text(), "Curvy");
    EXPECT_EQ(pause_page().body_fat, "High") << "ours passes through";
    host.unload();
    EXPECT_EQ(pause_page().body_fat, "High");
    other.remove();
    EXPECT_EQ(pause_page().body_fat, "High");
}

TEST_F(GameTextsTest, TheShutdownOnTheTicksThreadGivesTheTextsBack) {
    play_high_1();
    pause_page();
    ASSERT_EQ(row_text(), "High 1");
    host.shutdown();
    EXPECT_EQ(row_text(), "Curvy");
    EXPECT_EQ(fitness_line(), "Body Fat: High");
    EXPECT_TRUE(
        std::ranges::equal(code_at(game, standin::kPauseRowOffset, sizeof standin::kPauseRowStart),
                           standin::kPauseRowStart));
    EXPECT_TRUE(std::ranges::equal(
        code_at(game, standin::kPageWeightOffset, sizeof standin::kPageWeightStart),
        standin::kPageWeightStart));
    const standin::PauseScreen page = pause_page();
    EXPECT_EQ(page.weight, kLuciasPounds);
    EXPECT_EQ(page.body_fat, "High");
}

TEST_F(GameTextsTest, AnUnloadOnAnotherThreadLeavesTheRowToTheGame) {
    play_high_1();
    pause_page();
    const int locks = texts.locks_taken();
    std::thread([this] { host.unload(); }).join();
    EXPECT_EQ(texts.locks_taken(), locks) << "no thread but the tick's calls the game";
    EXPECT_EQ(row_text(), "High 1") << "the name stays where the game can read it";
    const standin::PauseScreen page = pause_page();
    EXPECT_EQ(page.weight, kLuciasPounds);
    EXPECT_EQ(page.body_fat, "High") << "the row is the game's: nothing points it at the name";
}

// Game threads draw the menu the whole time, through the frames and the
// shut-down: every page is whole and the game's number is back in each.
TEST_F(GameTextsTest, GameThreadsDrawTheMenuThroughTheFramesAndTheShutdown) {
    play_high_1();
    menu.start_drawing(4, {kLuciasPounds, kHigh});
    for (int i = 0; i < 8; ++i) {
        const auto drawn = menu.pages_drawn();
        frames(1);
        while (menu.pages_drawn() < drawn + 20) {
        }
    }
    host.shutdown();
    menu.stop_drawing();
    EXPECT_EQ(texts.unlocked_lookups(), 0);
    EXPECT_TRUE(std::ranges::any_of(host.log_texts(), [](const std::string& line) {
        return line.starts_with("pause menu: Body Fat shows the stage (");
    }));
    EXPECT_EQ(row_text(), "Curvy");
    const standin::PauseScreen page = pause_page();
    EXPECT_EQ(page.weight, kLuciasPounds);
    EXPECT_EQ(page.pounds_after, kLuciasPounds);
    EXPECT_EQ(page.body_fat, "High");
}

} // namespace
} // namespace ampleform::testing
