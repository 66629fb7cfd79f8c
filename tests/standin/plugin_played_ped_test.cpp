// Who the plug-in takes for the played character, and how it follows a switch.
#include "plugin_game_fixture.h"

#include <string>

namespace ampleform::testing {
namespace {

constexpr std::uint64_t kCharacterHandleNative = 0x9A7C26AEB0891C98;
constexpr std::uint32_t kOtherModel = 0x1234ABCD;

using PlayedPedTest = GameTest;

TEST_F(PlayedPedTest, APedOfAnotherModelIsLuciaWhenItIsHerCharactersPed) {
    const standin::PedId ped = game.add_ped({kOtherModel, standin::BodyOf::lucia, kHigh});
    game.set_character_ped(standin::kLucia, ped);
    game.set_played(ped);
    start();
    frames(2);
    EXPECT_TRUE(logged("played ped is Lucia"));
    EXPECT_EQ(text(kMain, "Character"), "Lucia");

    bool asked = false;
    for (const standin::NativeCall& call : game.native_calls()) {
        if (call.hash != kCharacterHandleNative)
            continue;
        asked = true;
        ASSERT_EQ(call.args.size(), 1u);
        EXPECT_EQ(call.args[0] >> 32, 0u) << "the identity hash, zero-extended";
    }
    EXPECT_TRUE(asked);
}

TEST_F(PlayedPedTest, APedThatIsNeitherIsLoggedOnceAndShapedNot) {
    const standin::PedId ped = game.add_ped({kOtherModel, standin::BodyOf::jason, kHigh});
    game.set_played(ped);
    start();
    frames(20); // past the two seconds the answer is kept
    EXPECT_EQ(count_logged("played ped is not Jason or Lucia"), 1);
    EXPECT_EQ(text(kMain, "Character"), "not Jason or Lucia");
}

TEST_F(PlayedPedTest, ASwitchIsSeenAtOnceAndABodyShapedBeforeIsFoundAgain) {
    play_lucia(kHigh, 6);
    const standin::PedId jason = add_character_ped(standin::kJason, kLow);
    start();
    frames(2);
    ASSERT_NEAR(body(kBellyFat), 0.8f, 1e-5);

    game.set_played(jason);
    frames(1);
    EXPECT_TRUE(logged("played ped is Jason"));
    EXPECT_EQ(text(kMain, "Character"), "Jason");

    game.set_played(lucia);
    frames(1);
    EXPECT_TRUE(logged("Lucia: the body was ours already"));
    EXPECT_NEAR(body(kBellyFat), 0.8f, 1e-5);
    host.flip(kMain, "Enabled", false);
    host.run_frames(1, kFrame);
    EXPECT_NEAR(body(kBellyFat), 0.3f, 1e-5) << "her own values came back with the record";
}

// Peds of Lucia played in turn between two visits to her first one.
struct PastRecordsCase {
    const char* name;
    int shaped_between; // peds whose bodies the plug-in shaped
    bool unshaped_too;  // and then one without a body block, so nothing was written
    bool found_again;
};

class PastRecordsTest : public GameTest, public ::testing::WithParamInterface<PastRecordsCase> {
  protected:
    void play(standin::PedId ped) {
        game.set_character_ped(standin::kLucia, ped);
        game.set_played(ped);
        frames(1);
    }
};

// The records of the 16 peds followed last are kept, and only those whose
// bodies were written: the first ped's body is known again while its record
// is among them. The peds are copies of one another; with the game's ped pool
// out of the plug-in's sight, each is followed only while it is played.
TEST_P(PastRecordsTest, TheSixteenLastShapedAreKept) {
    const PastRecordsCase& c = GetParam();
    game.set_ped_pool_state(standin::PoolState::not_made);
    start_with_lucia_at_high(6);
    frames(2);
    ASSERT_NEAR(body(kBellyFat), 0.8f, 1e-5);
    const standin::PedId first = lucia;
    for (int i = 0; i < c.shaped_between; ++i)
        play(add_character_ped(standin::kLucia, kHigh));
    if (c.unshaped_too) {
        const standin::PedId unshaped = add_character_ped(standin::kLucia, kHigh);
        game.empty_block_slot(unshaped);
        play(unshaped);
    }
    ASSERT_NEAR(body(kBellyFat), 0.3f, 1e-5) << "the game's own body, on the first ped again";
    EXPECT_EQ(count_logged("Lucia: the body was ours already"), 0);

    play(first);
    EXPECT_EQ(count_logged("Lucia: the body was ours already"), c.found_again ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    FirstPed, PastRecordsTest,
    ::testing::Values(PastRecordsCase{"FifteenBetweenIsKept", 15, false, true},
                      PastRecordsCase{"SixteenBetweenIsDropped", 16, false, false},
                      PastRecordsCase{"OneWithNothingWrittenTakesNoPlace", 15, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlayedPedTest, ABrokenChainToTheBodyLeavesThePedAloneWithoutAFault) {
    play_lucia(kHigh, 6);
    const standin::ChainLink links[] = {standin::ChainLink::first_component,
                                        standin::ChainLink::second_object,
                                        standin::ChainLink::second_component,
                                        standin::ChainLink::block_table,
                                        standin::ChainLink::block,
                                        standin::ChainLink::control_table,
                                        standin::ChainLink::value_array};
    start();
    for (standin::ChainLink link : links) {
        for (standin::Trap trap : {standin::Trap::unmapped, standin::Trap::guard_page}) {
            game.break_chain(lucia, link, trap);
            frames(2);
            game.mend_chain(lucia);
            game.run_frame();
            // Without a block nothing is published for it, so the game's own
            // body went in; a block whose table broke is still known.
            if (link < standin::ChainLink::control_table) {
                EXPECT_NEAR(body(kBellyFat), 0.3f, 1e-5) << "not shaped without its block";
            }
            frames(1);
            EXPECT_NEAR(body(kBellyFat), 0.8f, 1e-5) << "shaped again once it is whole";
        }
    }
    EXPECT_FALSE(logged("a game call faulted: Ampleform is off until restart"));
}

} // namespace
} // namespace ampleform::testing
