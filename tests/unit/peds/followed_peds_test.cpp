/*
 * Checks what happens to peds once they are followed: shaping, refreshing, giving bodies back and
 * moving records to the past. A test puts peds in the fake game's slots, takes records of them,
 * and calls the functions with a clock it picks. The results are read from the fake's blocks, its
 * list of setter calls and the host's log. The records and the fake last for one test, so what a
 * call learns or writes is there for the next.
 */
#include "peds/followed_peds.h"
#include "support/recording_host.h"
#include "unit/peds/fake_ped_game.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace ampleform {
namespace {

using testing::FakePedGame;
using testing::SetterCall;

constexpr ControlId kBellyFat = 0xEFC858C0;
constexpr ControlId kNeckFat = 0x334633C1;
constexpr std::uintptr_t kJasonModel = 0x30002000;
constexpr std::uintptr_t kLuciaModel = 0x30001000;

// Every followed ped is brought to the same values here.
const ControlValues kStageValues = {{kBellyFat, 0.8f}};
// The values are replaced as a whole, so neck fat, which add_ped also gives a ped, is not among
// those to write. Giving a body back is therefore expected to make one call for a ped and not two.
const BodyValuesOf kValuesOf = [](const PedRecord&, ControlValues& values) {
    values = kStageValues;
};

std::string hex(std::uintptr_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(value));
    return text;
}

// Takes the ped as the game has it now, with own and written left empty, as nothing has been
// learnt or written yet. A later change in the fake's tables does not reach the record, which lets
// a test make it stale.
PedRecord record_of(FakePedGame& game, std::uintptr_t ped) {
    PedRecord record;
    record.ped = ped;
    record.model = game.model_pointer(ped);
    record.block = game.find_body_block(ped);
    return record;
}

class FollowedPedsTest : public ::testing::Test {
  protected:
    std::uintptr_t add_ped(int slot, std::uintptr_t model) {
        return game.put_ped(slot, model, {{kBellyFat, 0.3f}, {kNeckFat, 0.2f}});
    }
    float belly(std::uintptr_t ped) { return game.body(ped).at(kBellyFat); }
    void shape_twins_at(double clock) {
        Shaping shaping{clock, kValuesOf, game, maps};
        shape_twins(peds.twins, shaping);
    }
    void refresh_others_at(double clock) {
        Shaping shaping{clock, kValuesOf, game, maps};
        refresh_other_character_peds(peds, Character::jason, shaping);
    }

    testing::RecordingHost host;
    FakePedGame game;
    FollowedPeds peds;
    BodyMaps maps;
};

// The other character's peds are refreshed every quarter of a second; in
// between, only a ped whose body block moved is, at once.
TEST_F(FollowedPedsTest, TheOtherCharactersPedsAreRefreshedEachQuarterSecondOrWhenTheirBlockMoves) {
    enum class Game { leaves_it, overwrites, moves_the_block };
    // The refresh at 0.0 makes the next one due at 0.25. The block that moves at 0.2 is written at
    // once but does not put that time off: the overwrite at 0.24 is undone at 0.25. The next is
    // due at 0.5, so the overwrite at clock 0.3 stands until then.
    const struct {
        double clock;
        Game game_then;
        bool refreshed;
    } steps[] = {
        {0.0, Game::leaves_it, true},       {0.1, Game::overwrites, false},
        {0.2, Game::moves_the_block, true}, {0.24, Game::overwrites, false},
        {0.25, Game::leaves_it, true},      {0.3, Game::overwrites, false},
        {0.5, Game::leaves_it, true},
    };
    const std::uintptr_t jason = add_ped(2, kJasonModel);
    peds.others.push_back(record_of(game, jason));
    for (const auto& step : steps) {
        SCOPED_TRACE(step.clock);
        if (step.game_then == Game::overwrites)
            game.body(jason)[kBellyFat] = 0.3f;
        if (step.game_then == Game::moves_the_block)
            game.move_block(jason);
        refresh_others_at(step.clock);
        EXPECT_FLOAT_EQ(belly(jason), step.refreshed ? 0.8f : 0.3f);
        ASSERT_EQ(peds.others.size(), 1u);
        EXPECT_EQ(peds.others.front().block, game.find_body_block(jason));
    }
    EXPECT_FLOAT_EQ(peds.others.front().own.at(kBellyFat), 0.3f) << "the game's, learnt";
}

TEST_F(FollowedPedsTest, AnOtherCharactersPedWhoseModelChangedIsGone) {
    const std::uintptr_t staying = add_ped(2, kJasonModel);
    const std::uintptr_t going = add_ped(3, kJasonModel);
    peds.others = {record_of(game, staying), record_of(game, going)};
    // The address and the block stay the same, so the model alone has to tell that the ped is
    // gone.
    game.peds.at(going).model = kLuciaModel;
    refresh_others_at(0);
    ASSERT_EQ(peds.others.size(), 1u);
    EXPECT_EQ(peds.others.front().ped, staying);
    EXPECT_EQ(host.log, std::vector<std::string>{"Jason's ped " + hex(going) + " gone"});
    EXPECT_FLOAT_EQ(belly(going), 0.3f) << "another body now, left alone";
}

TEST_F(FollowedPedsTest, EachTwinWithABodyIsShapedEveryFrameAndOneWithoutIsLeftForLater) {
    const std::uintptr_t twin = add_ped(1, kLuciaModel);
    const std::uintptr_t blockless = add_ped(2, kLuciaModel);
    peds.twins = {record_of(game, twin), record_of(game, blockless)};
    const std::uintptr_t block = game.peds.at(blockless).block;
    // The block's controls stay in the fake's table, so the test can see below that nothing was
    // written through the address the record still held.
    game.peds.at(blockless).block = 0;
    // The frames lie 0.02 apart, far less than the quarter second of the other character's peds,
    // so a twin that waited would show 0.35.
    for (double clock : {0.0, 0.02, 0.04}) {
        game.body(twin)[kBellyFat] = 0.35f; // the game's own body, each frame
        shape_twins_at(clock);
        EXPECT_FLOAT_EQ(belly(twin), 0.8f);
    }
    EXPECT_FLOAT_EQ(peds.twins[0].own.at(kBellyFat), 0.35f);
    EXPECT_EQ(peds.twins[1].block, 0u);
    EXPECT_FLOAT_EQ(game.blocks.at(block).at(kBellyFat), 0.3f);

    game.peds.at(blockless).block = block;
    shape_twins_at(0.06);
    EXPECT_FLOAT_EQ(belly(blockless), 0.8f);
    EXPECT_EQ(peds.twins[1].block, block);
}

// Each twin gets its own values back on the block it has now; a ped of the
// other character whose model changed has another body, which is left alone.
TEST_F(FollowedPedsTest, BodiesGoBackOnTheBlocksThePedsHaveNow) {
    const std::uintptr_t twin = add_ped(1, kLuciaModel);
    const std::uintptr_t jason = add_ped(2, kJasonModel);
    const std::uintptr_t changed = add_ped(3, kJasonModel);
    peds.twins = {record_of(game, twin)};
    peds.others = {record_of(game, jason), record_of(game, changed)};
    shape_twins_at(0);
    refresh_others_at(0);
    // The new block starts with the shaped 0.8 and the record still names the old one, so the
    // give-back has to look the block up again.
    const std::uintptr_t moved = game.move_block(twin);
    game.peds.at(changed).model = kLuciaModel;
    game.calls.clear();

    give_followed_bodies_back(peds, game);
    EXPECT_EQ(game.calls,
              (std::vector<SetterCall>{{moved, kBellyFat, 0.3f},
                                       {game.find_body_block(jason), kBellyFat, 0.3f}}));
    for (const PedRecord& record : {peds.twins[0], peds.others[0], peds.others[1]})
        EXPECT_TRUE(record.written.empty());
    EXPECT_EQ(peds.others.size(), 2u) << "still followed";
}

TEST_F(FollowedPedsTest, ThePlayedPedChangingMovesEveryRecordThatWroteToThePast) {
    const std::uintptr_t twin = add_ped(1, kLuciaModel);
    const std::uintptr_t unwritten = add_ped(2, kLuciaModel);
    const std::uintptr_t jason = add_ped(3, kJasonModel);
    peds.twins = {record_of(game, twin), record_of(game, unwritten)};
    peds.others = {record_of(game, jason)};
    peds.twins[0].written = kStageValues;
    peds.others[0].written = kStageValues;
    // One record is there beforehand, so the moved ones have to be added behind it: twin at 1,
    // jason at 2. The twin that wrote nothing has nothing to give back and is dropped.
    std::deque<PedRecord> past(1);
    move_followed_to_past(peds, past);
    EXPECT_TRUE(peds.twins.empty());
    EXPECT_TRUE(peds.others.empty());
    ASSERT_EQ(past.size(), 3u);
    EXPECT_EQ(past[1].ped, twin);
    EXPECT_EQ(past[2].ped, jason);
}

} // namespace
} // namespace ampleform
