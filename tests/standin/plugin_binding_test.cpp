// Whether the plug-in takes the game for build 1.0.2.1, and what it does when
// it does not, or when a game call faults.
#include "plugin_game_fixture.h"

#include <algorithm>
#include <functional>
#include <memory>

namespace ampleform::testing {
namespace {

// Runs the plug-in against game copies that differ in one detail each and judges it by its log,
// the calls the game receives and the body values left behind. In the first group of tests each
// case supplies an image header, an optional change to the copy and the line expected in the log,
// or null where the plug-in should bind. The fault tests start from a bound, working plug-in, make
// one game routine fault and check what still happens afterwards.
struct BindingCase {
    const char* what;
    standin::ImageHeader header;
    std::function<void(standin::Game&)> change;
    const char* line;
};

class BindingTest : public PluginTest {
  protected:
    // The case loop has already shut down and unloaded the host after its last case, so both calls
    // must stand being repeated. They are still needed here for a case that never reaches its own.
    void TearDown() override {
        host.shutdown();
        host.unload();
    }
};

TEST_F(BindingTest, EachReasonIsLoggedOnceAndTheGameIsLeftAlone) {
    const standin::ImageHeader build;
    // Each case departs from the matching header or routine bytes in one place. Offsets 64 and
    // 4096 still bind while 63 and 4097 don't, so both limits are inclusive.
    const BindingCase cases[] = {
        {"header offset 64", {64, build.time_date_stamp, build.size_of_image}, {}, nullptr},
        {"header offset 4096", {4096, build.time_date_stamp, build.size_of_image}, {}, nullptr},
        {"header offset 63",
         {63, build.time_date_stamp, build.size_of_image},
         {},
         "off: game image can't be read"},
        {"header offset 4097",
         {4097, build.time_date_stamp, build.size_of_image},
         {},
         "off: game image can't be read"},
        {"another build's stamp",
         {build.pe_offset, standin::kBuildTimeDateStamp + 1, build.size_of_image},
         {},
         "off: needs game build 1.0.2.1"},
        {"another image size",
         {build.pe_offset, build.time_date_stamp, standin::kImageSize + 0x1000},
         {},
         "off: needs game build 1.0.2.1"},
        {"entity lookup differs in its last byte", build,
         [](standin::Game& game) {
             // Start plus size minus one is the last byte of the expected sequence, so a
             // comparison that stops even one byte early would miss the change.
             game.change_site_byte(standin::kEntityLookupOffset +
                                   sizeof standin::kEntityLookupStart - 1);
         },
         "off: game routines not where 1.0.2.1 has them"},
        {"handle to ped differs in its last byte", build,
         [](standin::Game& game) {
             game.change_site_byte(standin::kHandleToPedOffset + sizeof standin::kHandleToPedStart -
                                   1);
         },
         "off: game routines not where 1.0.2.1 has them"},
        {"setter hooked by another mod", build,
         [](standin::Game& game) { game.hook_setter_elsewhere(); },
         "off: game routines not where 1.0.2.1 has them"},
    };
    for (const BindingCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto game = std::make_unique<standin::Game>(c.header);
        if (c.change)
            c.change(*game);
        // Calls made while the copy was set up would spoil the later check that the plug-in asked
        // nothing of the game.
        game->clear_native_calls();
        const std::size_t mark = log_mark(); // the log outlives each copy
        start();
        host.run_frames(5, kFrame);
        const std::vector<std::string> off_lines = logged_since(mark, starting_with("off: "));
        const std::vector<std::string> bound_lines =
            logged_since(mark, starting_with("bound to game image"));
        if (c.line == nullptr) {
            EXPECT_TRUE(off_lines.empty());
            EXPECT_EQ(bound_lines,
                      std::vector<std::string>{"bound to game image " + hex(game->address(0))});
        } else {
            EXPECT_TRUE(bound_lines.empty());
            // Comparing the whole list, after five frames, also proves that the line came just
            // once and that no other reason was logged.
            EXPECT_EQ(off_lines, std::vector<std::string>{c.line});
            EXPECT_TRUE(game->native_calls().empty()) << "no game work";
        }
        // The plug-in has to be gone before this round's game copy is destroyed at the end of the
        // loop body.
        host.shutdown();
        host.unload();
    }
}

TEST_F(BindingTest, WithoutAGameImageThePluginStaysOff) {
    start();
    host.run_frames(3, kFrame);
    EXPECT_EQ(count_logged("off: game image can't be read"), 1);
}

using FaultTest = GameTest;

TEST_F(FaultTest, AFaultingGameCallSwitchesThePluginOffUntilRestart) {
    start_with_lucia_at_high(6);
    frames(2);
    ASSERT_NEAR(body(kBellyFat), 0.8f, 1e-5);
    game.set_routine_faults(standin::Routine::entity_lookup, true);
    frames(1);
    EXPECT_TRUE(logged("a game call faulted: Ampleform is off until restart"));
    EXPECT_EQ(host.notices(), std::vector<std::string>{
                                  "Ampleform: a game call failed, switched off (Taproot.log)"});
    game.clear_native_calls();
    // The routine works again from here on, so the silence in the next frames comes from the
    // plug-in staying off and not from calls that keep failing.
    game.set_routine_faults(standin::Routine::entity_lookup, false);
    const auto lines = host.log_texts().size();
    frames(3);
    EXPECT_TRUE(game.native_calls().empty()) << "nothing more is asked of the game";
    EXPECT_EQ(host.log_texts().size(), lines) << "the fault lines come once";
    // Only calls from outside the game's thread are held against the plug-in, as the game's own
    // setter calls may go on.
    game.clear_setter_calls();
    host.shutdown();
    EXPECT_TRUE(std::ranges::none_of(game.setter_calls(), [](const standin::SetterCall& call) {
        return !call.on_game_thread;
    })) << "after a fault, no body is put back";
}

// The frame in which the fault happens still hands the setter hook what it
// worked out: here Enabled off, the body given back and nothing held.
TEST_F(FaultTest, TheFaultedFramePublishesWhatItWorkedOut) {
    play_lucia(kHigh, 6);
    start();
    frames(2);
    ASSERT_NEAR(body(kBellyFat), 0.8f, 1e-5);
    host.flip(kMain, "Enabled", false);
    game.set_routine_faults(standin::Routine::body_setter, true); // the give-back faults
    // The host's frame runs without the game's, so the body can be checked between the faulted
    // give-back and the game's next setter call.
    host.run_frames(1, kFrame);
    // Cleared before the game's frame, or the game's own call to the setter would fault too.
    game.set_routine_faults(standin::Routine::body_setter, false);
    ASSERT_TRUE(logged("a game call faulted: Ampleform is off until restart"));
    ASSERT_NEAR(body(kBellyFat), 0.8f, 1e-5) << "nothing was given back";

    game.run_frame();
    EXPECT_NEAR(body(kBellyFat), 0.3f, 1e-5) << "the game's own value goes in";
}

} // namespace
} // namespace ampleform::testing
