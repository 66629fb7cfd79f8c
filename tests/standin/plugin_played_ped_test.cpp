// Who the plug-in takes for the played character, and how it follows a switch.
#include "plugin_game_fixture.h"

#include <algorithm>

namespace ampleform::testing {
namespace {

constexpr std::uint64_t kCharacterHandleNative = 0x9A7C26AEB0891C98;
constexpr std::uint32_t kOtherModel = 0x1234ABCD;

using PlayedPedTest = GameTest;

int count_of(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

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
    EXPECT_EQ(count_of(host.log_texts(), "played ped is not Jason or Lucia"), 1);
    EXPECT_EQ(text(kMain, "Character"), "not Jason or Lucia");
}

TEST_F(PlayedPedTest, ASwitchIsSeenAtOnceAndABodyShapedBeforeIsFoundAgain) {
    play_lucia(kHigh, 6);
    const standin::PedId jason =
        game.add_ped({standin::kJasonModelHash, standin::BodyOf::jason, 0});
    game.set_character_ped(standin::kJason, jason);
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
