// The pause menu hooks over the stand-in game's two routines, with the game
// building and drawing its page on game threads.
#include "base/switches.h"
#include "game/offsets.h"
#include "game_texts.h"
#include "gameui/pause_hooks.h"
#include "gameui/text_lookup.h"
#include "shapes/stage_weights.h"
#include "support/fresh_bodies.h"
#include "support/recording_host.h"
#include "support/spoiled_routine.h"

#include <gtest/gtest.h>
#include <vector>

namespace ampleform {
namespace {

// A weight the hooks take for Lucia's, as it lies between the 100 and 164 pounds that are tested
// as hers below.
constexpr std::uint32_t kLuciasPounds = 150;
// Both lines are compared with the log word for word, so a change to the wording or to a routine's
// offset has to be made here too.
constexpr const char* kRowFailed =
    "pause menu: game+44CC9A0 isn't what 1.0.2.1 has: Body Fat stays the game's";
constexpr const char* kWeightFailed = "the page's weight: game+37589B0 isn't what 1.0.2.1 has: the "
                                      "pause menu shows the game's weight";

// The game, its texts and its menu are shared by the whole process, while stages, switches and the
// host are made anew for each test. What a test changes in the shared part has to be undone by the
// destructor.
class PauseHooksTest : public ::testing::Test {
  protected:
    PauseHooksTest()
        : game(testing::bound_game().game), texts(testing::game_texts_of_bound_game().texts),
          menu(testing::game_texts_of_bound_game().menu) {
        // Lucia at High with six stages added, "High 1", and 300 pounds at Max:
        // half of that on top of half the game's weight.
        stages.records[Character::lucia].vanilla.store(kHigh);
        stages.records[Character::lucia].extra.store(6);
        stages.records[Character::jason].vanilla.store(kMedium);
        testing::FreshBodies::set_shape(Character::lucia, {{"stats.weight", 300}});
        update_stage_weight_factors(switches);
    }
    // Bound before any test's host hears of it.
    static void SetUpTestSuite() { testing::game_texts_of_bound_game(); }
    // A fatal assertion here keeps the test's body from running. Without the text lookup no row
    // could be given a stage's name.
    void SetUp() override {
        ASSERT_TRUE(testing::bound_game().bound);
        ASSERT_TRUE(text_lookup().find());
    }
    // The drawing threads stop first, also when an assertion ended a test early. The hooks read
    // stages and switches while they are in, so they have to be out before those members are
    // destroyed, which happens after this body. Several tests have removed the hooks already, so
    // removing one again must report done as well.
    ~PauseHooksTest() override {
        menu.stop_drawing();
        EXPECT_EQ(remove_pause_weight_hook().result, HookResult::done);
        EXPECT_EQ(remove_pause_row_hook().result, HookResult::done);
        give_row_texts_back();
        game.restore_sites();
    }

    std::vector<std::uint8_t> code_at(std::uint64_t offset, std::size_t length) const {
        const auto* code = reinterpret_cast<const std::uint8_t*>(game.image().at(offset));
        return {code, code + length};
    }
    // Whether the routine starts with our jump: the register jump at the
    // row, the absolute one at the page weight.
    bool hooked(const GameSite& site) const {
        // Two bytes are enough: 48 B8 starts a mov of a 64-bit address into rax, and FF 25 starts
        // a jmp through an address in memory.
        const auto start = code_at(site.offset, 2);
        return site.offset == kPauseRowSite.offset ? start[0] == 0x48 && start[1] == 0xB8
                                                   : start[0] == 0xFF && start[1] == 0x25;
    }
    standin::PauseScreen draw(std::uint32_t pounds = kLuciasPounds) const {
        return menu.draw({pounds, kHigh});
    }

    testing::FreshBodies bodies;
    StageModel stages;
    Switches switches;
    testing::RecordingHost host;
    standin::Game& game;
    standin::TextSystem& texts;
    standin::PauseMenu& menu;
};

TEST_F(PauseHooksTest, ThePageShowsTheStagesWeightAndItsNameWhileTheGameKeepsItsOwn) {
    install_pause_hooks(stages, switches);
    ASSERT_TRUE(hooked(kPauseRowSite));
    ASSERT_TRUE(hooked(kPauseWeightSite));
    // Hooks that go in log nothing; a line appears only for one that stays out.
    EXPECT_TRUE(host.log.empty());

    const standin::PauseScreen screen = draw();
    // Half of the 300 pounds set at Max and half of the game's 150: 150 + 75.
    EXPECT_EQ(screen.weight, 225u);
    EXPECT_EQ(screen.pounds_after, kLuciasPounds) << "the game's weight is put back";
    EXPECT_EQ(screen.stamina, "Stamina: Fit") << "another row is left alone";
    EXPECT_EQ(screen.body_fat, "High 1");
    EXPECT_EQ(texts.unlocked_lookups(), 0);

    // The hooks stay in here; only the texts they changed go back.
    give_row_texts_back();
    EXPECT_EQ(texts.text(standin::kRowTexts[standin::kLucia]), "Curvy");
    EXPECT_EQ(draw().body_fat, "High 1") << "named again the next time the page is drawn";
}

TEST_F(PauseHooksTest, TheRowGetsARegisterJumpAndThePageWeightAnAbsoluteOne) {
    // Copied before the hooks go in, to be compared with the bytes after their removal.
    const auto row = code_at(kPauseRowSite.offset, kPauseRowSite.required.size());
    const auto weight = code_at(kPauseWeightSite.offset, kPauseWeightSite.required.size());
    install_pause_hooks(stages, switches);
    const auto row_hooked = code_at(kPauseRowSite.offset, row.size());
    const auto weight_hooked = code_at(kPauseWeightSite.offset, weight.size());
    EXPECT_EQ(std::vector(row_hooked.begin(), row_hooked.begin() + 2),
              (std::vector<std::uint8_t>{0x48, 0xB8}));
    // The mov takes 2 bytes and its address 8, which are skipped because the address isn't fixed.
    // FF E0 is jmp rax and 90 a nop, so 10 + 2 + 1 makes the 13 patched bytes.
    EXPECT_EQ(std::vector(row_hooked.begin() + 10, row_hooked.end()),
              (std::vector<std::uint8_t>{0xFF, 0xE0, 0x90, 0x78, 0x28}))
        << "13 bytes patched, the game's jump after them";
    // The displacement of zero means that the target's address follows the instruction directly,
    // in bytes 6 to 13. The patch is 14 bytes long, and what follows must be unchanged.
    EXPECT_EQ(std::vector(weight_hooked.begin(), weight_hooked.begin() + 6),
              (std::vector<std::uint8_t>{0xFF, 0x25, 0, 0, 0, 0}));
    EXPECT_EQ(std::vector(weight_hooked.begin() + 14, weight_hooked.end()),
              std::vector(weight.begin() + 14, weight.end()));

    ASSERT_EQ(remove_pause_weight_hook().result, HookResult::done);
    ASSERT_EQ(remove_pause_row_hook().result, HookResult::done);
    EXPECT_EQ(code_at(kPauseRowSite.offset, row.size()), row);
    EXPECT_EQ(code_at(kPauseWeightSite.offset, weight.size()), weight);
    // No page was drawn while the hooks were in, so the row reads as the game's without
    // give_row_texts_back.
    const standin::PauseScreen screen = draw();
    EXPECT_EQ(screen.weight, kLuciasPounds);
    EXPECT_EQ(screen.body_fat, "High");
}

// Whose page a weight is, and what each page is shown with: Jason is at the
// game's Medium with no weight set, so his own number stands.
TEST_F(PauseHooksTest, TheWeightTellsWhosePageItIs) {
    install_pause_hooks(stages, switches);
    // The cases sit on the bounds: 100 and 164 are still Lucia's, 165 and 290 are Jason's, and 99
    // and 291 are nobody's. Lucia's 164 becomes 150 + 82 = 232 and her 100 becomes 150 + 50 = 200.
    // The last two come after named pages and show that no earlier name stays in the row.
    const struct {
        std::uint32_t pounds;
        std::uint32_t shown;
        const char* body_fat;
    } cases[] = {{164, 232, "High 1"},   {100, 200, "High 1"}, {165, 165, "Medium 1"},
                 {290, 290, "Medium 1"}, {99, 99, "High"},     {291, 291, "High"}};
    for (const auto& c : cases) {
        const standin::PauseScreen screen = draw(c.pounds);
        EXPECT_EQ(screen.weight, c.shown) << c.pounds;
        EXPECT_EQ(screen.pounds_after, c.pounds) << c.pounds;
        EXPECT_EQ(screen.body_fat, c.body_fat) << c.pounds;
    }
}

TEST_F(PauseHooksTest, APageOfAnotherKindIsLeftAsTheGameBuiltIt) {
    install_pause_hooks(stages, switches);
    // The weight would be Lucia's on a page of the usual kind, so it is the kind alone that keeps
    // each of these from being taken for hers.
    for (const auto kind :
         {standin::PageKind::other_page, standin::PageKind::other_data,
          standin::PageKind::no_weight_record, standin::PageKind::other_record_type}) {
        const standin::PauseScreen screen = menu.draw({kLuciasPounds, kHigh, kind});
        EXPECT_EQ(screen.pounds_after, kLuciasPounds) << static_cast<int>(kind);
        EXPECT_EQ(screen.body_fat, "High") << static_cast<int>(kind) << ": nobody's page";
    }
}

// The page's character waits for a Body Fat row: a row of another kind
// leaves it for the next.
TEST_F(PauseHooksTest, ARowWithAnotherTagIsLeftAndThePagesCharacterWaits) {
    install_pause_hooks(stages, switches);
    // The weight hook notes Lucia as the page's character, but the row without the tag doesn't use
    // her up.
    const standin::PauseScreen untagged = menu.draw({kLuciasPounds, kHigh, {}, false});
    EXPECT_EQ(untagged.weight, 225u);
    EXPECT_EQ(untagged.body_fat, "High");
    // This page sets no character of its own. Drawn at kMax, it would read "Max" without the hook,
    // so "High 1" can only come from the character left waiting. The draw after it finds none and
    // does read "Max".
    const standin::PauseScreen other_page =
        menu.draw({kLuciasPounds, kMax, standin::PageKind::other_page});
    EXPECT_EQ(other_page.body_fat, "High 1") << "Lucia's page character, still set";
    EXPECT_EQ(menu.draw({kLuciasPounds, kMax, standin::PageKind::other_page}).body_fat, "Max")
        << "and taken";
}

TEST_F(PauseHooksTest, WhatIsSwitchedOffShowsTheGamesOwn) {
    install_pause_hooks(stages, switches);
    // The switches are changed with the hooks in, and each change has to show on the next page
    // without a new install.
    switches.stage_names.store(false);
    standin::PauseScreen screen = draw();
    EXPECT_EQ(screen.weight, 225u) << "the weight isn't a name";
    EXPECT_EQ(screen.body_fat, "High");
    switches.stage_names.store(true);
    switches.enabled.store(false);
    screen = draw();
    EXPECT_EQ(screen.weight, kLuciasPounds);
    EXPECT_EQ(screen.body_fat, "High");
    // Switched on again, so that the unknown level is the only reason left for showing the game's
    // own.
    switches.enabled.store(true);
    stages.records[Character::lucia].vanilla.store(kUnknown);
    screen = draw();
    EXPECT_EQ(screen.weight, kLuciasPounds) << "her level isn't known";
    EXPECT_EQ(screen.body_fat, "High");
}

// Another build's bytes, or another mod's hook there before ours: that hook
// stays out with its line, and the other one works on.
TEST_F(PauseHooksTest, ARoutineThatIsntTheGamesKeepsOnlyItsOwnHookOut) {
    struct Case {
        const char* what;
        std::uint64_t routine;
        testing::Spoiling spoiling;
        const char* line;
        // The weight the page shows: 225 where the weight hook still works, the game's 150 where
        // it is kept out.
        std::uint32_t weight;
    } const cases[] = {
        // No page's character without the weight hook: the row stays the game's.
        {"weight, another build", kPauseWeightSite.offset, {15, 0}, kWeightFailed, 150},
        {"weight, another mod", kPauseWeightSite.offset, {0, 7}, kWeightFailed, 150},
        {"row, another build", kPauseRowSite.offset, {14, 0}, kRowFailed, 225},
        {"row, another mod", kPauseRowSite.offset, {0, 6}, kRowFailed, 225},
    };
    for (const Case& c : cases) {
        // A host for each case, so that its log holds the lines of that case alone.
        testing::RecordingHost logged;
        {
            // Lives until the end of the inner block. The hook that did go in is removed before
            // that, so the routine is put right with no hook of ours left in either place.
            const testing::SpoiledRoutine spoiled(game, c.routine, c.spoiling);
            install_pause_hooks(stages, switches);
            EXPECT_EQ(hooked(kPauseRowSite), c.routine != kPauseRowSite.offset) << c.what;
            EXPECT_EQ(hooked(kPauseWeightSite), c.routine != kPauseWeightSite.offset) << c.what;
            const standin::PauseScreen screen = draw();
            EXPECT_EQ(screen.weight, c.weight) << c.what;
            EXPECT_EQ(screen.pounds_after, kLuciasPounds) << c.what;
            EXPECT_EQ(screen.body_fat, "High") << c.what;
            EXPECT_EQ(logged.log, std::vector<std::string>{c.line}) << c.what;
            // Done is also the answer for the hook that didn't go in.
            EXPECT_EQ(remove_pause_weight_hook().result, HookResult::done) << c.what;
            EXPECT_EQ(remove_pause_row_hook().result, HookResult::done) << c.what;
        }
    }
    // A failed install isn't remembered: the same call works once the bytes are right.
    install_pause_hooks(stages, switches);
    EXPECT_EQ(draw().body_fat, "High 1") << "both hooked once the routines are the game's";
}

// Game threads building pages the whole time the hooks go in and come out:
// every page is whole, and the game's weight is back in each record.
TEST_F(PauseHooksTest, HooksGoInAndOutWhileGameThreadsDrawThePage) {
    menu.start_drawing(4, {kLuciasPounds, kHigh});
    for (int round = 0; round < 5; ++round) {
        install_pause_hooks(stages, switches);
        // Counted after the install, so at least 50 further pages are finished before the hooks
        // come out again. The loop ends only because the threads started above go on drawing.
        const auto drawn = menu.pages_drawn();
        while (menu.pages_drawn() < drawn + 50) {
        }
        ASSERT_EQ(remove_pause_weight_hook().result, HookResult::done);
        ASSERT_EQ(remove_pause_row_hook().result, HookResult::done);
    }
    menu.stop_drawing();
    EXPECT_EQ(texts.unlocked_lookups(), 0);
    // Drawn with the hooks out: 150 and not 225 shows that no jump was left behind. The row's text
    // isn't checked, as it goes back only in the destructor.
    const standin::PauseScreen screen = draw();
    EXPECT_EQ(screen.weight, kLuciasPounds);
    EXPECT_EQ(screen.pounds_after, kLuciasPounds);
}

} // namespace
} // namespace ampleform
