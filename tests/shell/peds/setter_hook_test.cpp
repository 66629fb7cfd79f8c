// The setter hook over the stand-in game's setter: what goes in for each
// write, and what the tick learns from the writes of the game's own code.
#include "peds/setter_hook.h"
#include "support/recording_host.h"
#include "testbed/bound_game.h"

#include <gtest/gtest.h>
#include <vector>

namespace ampleform {
namespace {

using testing::bound_game;

constexpr ControlId kBellyFat = 0xEFC858C0;    // a fat slider's
constexpr ControlId kChestMuscle = 0xF8CA1901; // a muscle slider's
constexpr ControlId kHipFat = 0x0978BF99;      // a slider's, held on no body here
constexpr float kHeld = 0.8f;
constexpr float kGames = 0.25f;

enum class From { own_body, muscle, elsewhere };

class SetterHookTest : public ::testing::Test {
  protected:
    SetterHookTest() : game(bound_game().game) {
        played = game.add_ped({standin::kLuciaModelHash, standin::BodyOf::lucia, 2});
        bystander = game.add_ped({standin::kLuciaModelHash, standin::BodyOf::lucia, 2});
        record.block = block_of(played);
        record.written = {{kBellyFat, kHeld}, {kChestMuscle, kHeld}};
    }
    ~SetterHookTest() override {
        EXPECT_EQ(remove_setter_hook().result, HookResult::done);
        game.remove_ped(played);
        game.remove_ped(bystander);
    }
    static void SetUpTestSuite() { bound_game(); } // before any host hears the binding
    void SetUp() override {
        ASSERT_TRUE(bound_game().bound);
        ASSERT_TRUE(install_setter_hook());
        publish(true);
        take();
        take_unfollowed_ped_written();
    }

    std::uintptr_t block_of(standin::PedId ped) const {
        return reinterpret_cast<std::uintptr_t>(game.ped(ped).chain.block);
    }
    void publish(bool enabled, std::vector<const PedRecord*> records = {}) {
        records.insert(records.begin(), &record);
        publish_body_table(enabled, records);
    }
    bool take() {
        PedRecord* const records[] = {&record};
        return take_setter_reports(records);
    }
    // The game setting one control to its own value; what the block holds after.
    float game_sets(From from, standin::PedId ped, ControlId id) {
        std::uint64_t offset = standin::kBodySetterOffset;
        if (from == From::own_body)
            offset = standin::kOwnValuesCallSite - standin::kCallSiteLeadIn;
        if (from == From::muscle)
            offset = standin::kMuscleValuesCallSite - standin::kCallSiteLeadIn;
        const auto routine = reinterpret_cast<standin::BodySetter>(game.address(offset));
        EXPECT_EQ(routine(game.ped(ped).chain.block, id, kGames, 0), 1u);
        return game.ped_body_value(ped, id).value_or(-1);
    }

    testing::RecordingHost host;
    standin::Game& game;
    standin::PedId played = standin::kNoPed;
    standin::PedId bystander = standin::kNoPed;
    PedRecord record;
};

// Whether the plug-in's value goes in, and whether the tick learns the
// game's own value from the write, for every way the game writes.
TEST_F(SetterHookTest, EachWriteGetsTheHeldValueAndTeachesOnlyWhatTheGameOwns) {
    const struct {
        const char* what;
        From from;
        ControlId id;
        bool replaced;
        bool learnt;
    } cases[] = {
        {"a body's own value, held", From::own_body, kBellyFat, true, true},
        {"a body's own value, not held", From::own_body, kHipFat, false, false},
        {"a muscle value, held", From::muscle, kChestMuscle, true, true},
        {"a fat value from where muscle is applied", From::muscle, kBellyFat, true, false},
        {"a held value from elsewhere", From::elsewhere, kBellyFat, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        record.own.clear();
        EXPECT_EQ(game_sets(c.from, played, c.id), c.replaced ? kHeld : kGames);
        EXPECT_EQ(take(), c.learnt) << "the played ped's own values changed";
        EXPECT_EQ(record.own.contains(c.id), c.learnt);
        if (c.learnt) {
            EXPECT_EQ(record.own[c.id], kGames) << "the value the game meant";
        }
        EXPECT_FALSE(take_unfollowed_ped_written());
    }
}

TEST_F(SetterHookTest, APedNobodyFollowsWrittenFromWhereTheGameAppliesABodyIsNoticed) {
    EXPECT_EQ(game_sets(From::elsewhere, bystander, kBellyFat), kGames);
    EXPECT_FALSE(take_unfollowed_ped_written()) << "only the game applying a body says so";
    EXPECT_EQ(game_sets(From::own_body, bystander, kBellyFat), kGames);
    take();
    EXPECT_TRUE(take_unfollowed_ped_written());
    EXPECT_FALSE(take_unfollowed_ped_written()) << "cleared once taken";

    // With Enabled off the table holds no values, but the played ped is
    // still one the tick follows.
    publish(false);
    EXPECT_EQ(game_sets(From::own_body, played, kBellyFat), kGames);
    EXPECT_FALSE(take());
    EXPECT_FALSE(take_unfollowed_ped_written());
}

// More records than the table lists: the tick's drain decides who is followed.
TEST_F(SetterHookTest, WithMoreRecordsThanTheTableListsTheDrainFindsThePedNobodyFollows) {
    std::vector<PedRecord> others(40);
    std::vector<const PedRecord*> published;
    for (std::size_t i = 0; i < others.size(); ++i) {
        others[i].block = 0x100000 + 0x1000 * i;
        published.push_back(&others[i]);
    }
    publish(true, published);
    EXPECT_EQ(game_sets(From::own_body, bystander, kBellyFat), kGames);
    EXPECT_FALSE(take_unfollowed_ped_written()) << "not decided as the game writes";
    take();
    EXPECT_TRUE(take_unfollowed_ped_written());
}

TEST_F(SetterHookTest, ThePluginsOwnCallsGoThroughAsTheyAre) {
    {
        const OwnSetterCall own;
        EXPECT_EQ(game_sets(From::own_body, played, kBellyFat), kGames);
        EXPECT_EQ(game_sets(From::own_body, bystander, kBellyFat), kGames);
    }
    EXPECT_FALSE(take());
    EXPECT_FALSE(take_unfollowed_ped_written());
    EXPECT_EQ(game_sets(From::own_body, played, kBellyFat), kHeld)
        << "and the game's are held again";
}

} // namespace
} // namespace ampleform
