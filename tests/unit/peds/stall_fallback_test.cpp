#include "peds/body_table.h"
#include "peds/stall_fallback.h"
#include "shapes/stage_body_values.h"
#include "support/allocation_count.h"
#include "support/recording_host.h"

#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>

namespace ampleform {
namespace {

constexpr std::uintptr_t kLuciaModel = 0x30001000;
constexpr std::uintptr_t kJasonModel = 0x30002000;
constexpr std::uintptr_t kStrangerModel = 0x30003000;
constexpr std::uint64_t kHuman = 0x140001000;
constexpr std::uint64_t kFirstSlot = 0x20000000;
constexpr std::uint32_t kSlotSize = 0x200;
constexpr std::uint64_t kStart = 100000;
constexpr ControlId kBellyFat = 0xEFC858C0;

// The game's peds while it is paused, in tables: a pool of slots, each ped's
// kind, model and block found through the registries, each block's controls
// at addresses of their own, and the values written there.
class FakeStallGame final : public StallGame {
  public:
    struct Ped {
        std::uintptr_t model = 0;
        std::uintptr_t block = 0;
    };

    std::uintptr_t slot(int index) const { return kFirstSlot + kSlotSize * index; }
    // A ped in the slot whose block holds the controls.
    std::uintptr_t put_ped(int index, std::uintptr_t model, const ControlValues& controls) {
        const std::uintptr_t ped = slot(index);
        peds[ped] = {model, new_block(controls)};
        return ped;
    }
    std::uintptr_t new_block(const ControlValues& controls) {
        const std::uintptr_t block = 0x70000000 + 0x1000 * blocks.size();
        std::map<ControlId, std::uintptr_t>& at = blocks[block];
        for (const auto& [id, value] : controls) {
            at[id] = block + 0x100 + 4 * at.size();
            values[at[id]] = value;
        }
        return block;
    }
    std::optional<float> value(std::uintptr_t ped, ControlId id) {
        return values.at(blocks.at(peds.at(ped).block).at(id));
    }

    std::optional<PedPoolHeader> ped_pool() override {
        ++pool_reads;
        if (on_pool_read)
            on_pool_read();
        return PedPoolHeader{kFirstSlot, kSlotSize};
    }
    std::optional<std::uint64_t> ped_kind(std::uintptr_t address) override {
        if (address >= slot(32))
            return std::nullopt;
        return peds.contains(address) ? kHuman : 0;
    }
    std::uintptr_t model_pointer(std::uintptr_t ped) override {
        return peds.contains(ped) ? peds.at(ped).model : 0;
    }
    bool usable() override { return game_usable; }
    bool in_game_image(std::uint64_t address) override { return address == kHuman; }
    std::uintptr_t body_block_from_tables(std::uintptr_t ped) override {
        return peds.contains(ped) ? peds.at(ped).block : 0;
    }
    bool read_controls(std::uintptr_t block, NumberedControls& controls) override {
        controls.held.reset();
        for (const auto& [id, at] : blocks.at(block)) {
            const SliderControl* control = slider_control(id);
            controls.ids[control->index] = id;
            controls.values[control->index] = values.at(at);
            controls.addresses[control->index] = at;
            controls.held.set(control->index);
        }
        return controls.held.any();
    }
    std::optional<float> read_value(std::uintptr_t address) override { return values.at(address); }
    bool write_value(std::uintptr_t address, float value) override {
        ++writes;
        values[address] = value;
        return true;
    }

    std::map<std::uintptr_t, Ped> peds;
    std::map<std::uintptr_t, std::map<ControlId, std::uintptr_t>> blocks;
    std::map<std::uintptr_t, float> values;
    bool game_usable = true;
    int pool_reads = 0;
    int writes = 0;
    std::function<void()> on_pool_read;
};

// The first `count` controls of the slider table (first ones at the value,
// second ones at 0), as the game builds a body.
ControlValues body_at(float value, std::size_t count = 1000) {
    ControlValues body;
    for (const SliderRow& row : slider_rows()) {
        if (body.size() < count)
            body[row.first] = value;
        if (row.second != 0 && body.size() < count)
            body[row.second] = 0.0f;
    }
    return body;
}

// Lucia played in slot 0 at High with six stages added ("High 1"), Jason at
// High; the tick last ran at kStart, and Jason's model is known.
class StallFallbackTest : public ::testing::Test {
  public:
    StallFallbackTest() {
        stages.fill_reference_bodies();
        stages.records[Character::lucia].vanilla.store(kHigh);
        stages.records[Character::lucia].extra.store(6);
        stages.records[Character::jason].vanilla.store(kHigh);
        for (const Character character : kCharacters)
            scene.bodies[character] = std::make_shared<const MaxBody>(
                derive_max_body(character, {{"body.belly_fat", 80.0f}}));
        played.ped = game.put_ped(0, kLuciaModel, body_at(0.3f));
        followed.models[Character::lucia] = kLuciaModel;
        followed.models[Character::jason] = kJasonModel;
        last_tick.store(kStart);
        scene.last_tick_ms = &last_tick;
        scene.enabled = &enabled;
        scene.played = &played;
        scene.followed = &followed;
        scene.stages = &stages;
        fallback.connect(&scene);
    }

    // Runs due at kStart + 600 and every 100 ms after.
    void runs(int count) {
        for (int i = 0; i < count; ++i)
            fallback.run_if_due(kStart + 600 + 100 * ran_++, game);
    }
    // Lucia's stage body of the game's values, as the tick works it out.
    ControlValues lucias_body(const ControlValues& own) {
        return stage_body_values(stages.stage_of(Character::lucia), own, 0.0f, kHigh,
                                 stages.records[Character::lucia].reference,
                                 *scene.bodies[Character::lucia]);
    }

    testing::RecordingHost host;
    FakeStallGame game;
    StageModel stages;
    PedRecord played;
    FollowedPeds followed;
    Shared<std::uint64_t> last_tick{0};
    Shared<bool> enabled{true};
    StallScene scene;
    StallFallback fallback;
    int ran_ = 0;
};

TEST_F(StallFallbackTest, RunsOnlyWhileTheTickStandsStillAndAtMostEvery100Ms) {
    const struct {
        std::uint64_t now;
        bool runs;
    } steps[] = {
        {kStart + 499, false}, {kStart + 500, false}, {kStart + 501, true},  {kStart + 550, false},
        {kStart + 600, false}, {kStart + 601, true},  {kStart + 700, false}, {kStart + 702, true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.now - kStart);
        const int reads = game.pool_reads;
        fallback.run_if_due(step.now, game);
        EXPECT_EQ(game.pool_reads - reads, step.runs ? 1 : 0);
    }
}

TEST_F(StallFallbackTest, NoRunWhileOffUnusableOrTheTickHoldsTheFlag) {
    const struct {
        const char* what;
        std::function<void(StallFallbackTest&)> make;
    } cases[] = {
        {"Enabled off", [](StallFallbackTest& t) { t.enabled.store(false); }},
        {"the game not usable", [](StallFallbackTest& t) { t.game.game_usable = false; }},
        {"the tick in its frame",
         [](StallFallbackTest& t) { ASSERT_TRUE(t.fallback.hold_for_tick([] {})); }},
        {"nobody played", [](StallFallbackTest& t) { t.played.ped = 0; }},
    };
    const std::uintptr_t jason = game.put_ped(3, kJasonModel, body_at(0.25f));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.make(*this);
        runs(3);
        EXPECT_EQ(fallback.shaped(), 0u);
        EXPECT_EQ(game.writes, 0);
        EXPECT_NEAR(*game.value(jason, kBellyFat), 0.25f, 1e-6);
        enabled.store(true);
        game.game_usable = true;
        fallback.release_from_tick();
        played.ped = game.slot(0);
    }
}

// The pause menu's own peds of both characters: each is shaped once it was
// seen in two runs, at its character's stage; Jason at the game's High is
// read and followed but left as the game has him.
TEST_F(StallFallbackTest, ShapesThePauseMenusPedsFromTheirSecondRunOn) {
    const ControlValues lucias_own = body_at(0.3f);
    const std::uintptr_t lucia = game.put_ped(4, kLuciaModel, lucias_own);
    const std::uintptr_t jason = game.put_ped(5, kJasonModel, body_at(0.25f));
    const ControlValues grown = lucias_body(lucias_own);
    ASSERT_FALSE(grown.empty());

    runs(1);
    EXPECT_EQ(fallback.shaped(), 0u) << "seen once";
    EXPECT_EQ(game.writes, 0);

    runs(1);
    EXPECT_EQ(fallback.shaped(), 2u);
    for (const auto& [id, value] : grown)
        EXPECT_NEAR(*game.value(lucia, id), value, 1e-6) << std::hex << id;
    for (const auto& [id, value] : body_at(0.25f))
        EXPECT_EQ(*game.value(jason, id), value) << "Jason at stage 2 is not written";
    ASSERT_TRUE(grown.contains(kBellyFat));
    EXPECT_NEAR(*game.value(game.slot(0), kBellyFat), 0.3f, 1e-6) << "the played ped is the tick's";

    const int writes = game.writes;
    runs(3);
    EXPECT_EQ(fallback.shaped(), 2u) << "each added once";
    EXPECT_EQ(game.writes, writes) << "what is in place is not written again";

    // The game puts its value back: it is learned as the game's, and the
    // body written again.
    game.values[game.blocks.at(game.peds.at(lucia).block).at(kBellyFat)] = 0.3f;
    runs(1);
    EXPECT_NEAR(*game.value(lucia, kBellyFat), grown.at(kBellyFat), 1e-6);
}

TEST_F(StallFallbackTest, LeavesPedsItMustNotShape) {
    const struct {
        const char* what;
        std::uintptr_t model;
        ControlValues body;
        bool followed_by_tick;
    } cases[] = {
        {"a stranger of the played kind", kStrangerModel, body_at(0.3f), false},
        {"no model", 0, body_at(0.3f), false},
        {"19 controls", kLuciaModel, body_at(0.3f, 19), false},
        {"a twin the tick follows", kLuciaModel, body_at(0.3f), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        followed.twins.clear();
        const std::uintptr_t ped = game.put_ped(6, c.model, c.body);
        if (c.followed_by_tick) {
            PedRecord twin;
            twin.ped = ped;
            followed.twins.push_back(twin);
        }
        runs(3);
        EXPECT_EQ(fallback.shaped(), 0u);
        EXPECT_EQ(game.writes, 0);
    }
    // Twenty controls are a body.
    followed.twins.clear();
    game.put_ped(6, kLuciaModel, body_at(0.3f, 20));
    runs(2);
    EXPECT_EQ(fallback.shaped(), 1u);
    EXPECT_GT(game.writes, 0);
}

// The game builds the ped's block anew: the record starts again from the new
// block once it was seen twice, and counts as no new character.
TEST_F(StallFallbackTest, ABlockThatMovesStartsTheRecordAgain) {
    const std::uintptr_t lucia = game.put_ped(4, kLuciaModel, body_at(0.3f));
    runs(2);
    ASSERT_EQ(fallback.record_count(), 1u);
    const std::uintptr_t moved = game.new_block(body_at(0.3f));
    game.peds.at(lucia).block = moved;
    const int writes = game.writes;
    runs(1);
    EXPECT_EQ(game.writes, writes) << "the new block is seen once";
    runs(1);
    EXPECT_GT(game.writes, writes);
    EXPECT_EQ(fallback.record(0).block, moved);
    EXPECT_EQ(fallback.shaped(), 1u);
}

// The tick takes the flag at its start: it waits while a run holds it, 200
// times at most, and empties the records only once it has it.
TEST_F(StallFallbackTest, TheTickWaitsForARunAtMost200TimesAndEmptiesTheRecords) {
    game.put_ped(4, kLuciaModel, body_at(0.3f));
    runs(2);
    ASSERT_EQ(fallback.record_count(), 1u);

    int sleeps = 0;
    bool held = true;
    game.on_pool_read = [&] { held = fallback.hold_for_tick([&] { ++sleeps; }); };
    runs(1);
    EXPECT_FALSE(held) << "a run still held the flag";
    EXPECT_EQ(sleeps, 200);
    EXPECT_EQ(fallback.record_count(), 1u);

    game.on_pool_read = nullptr;
    sleeps = 0;
    EXPECT_TRUE(fallback.hold_for_tick([&] { ++sleeps; }));
    EXPECT_EQ(sleeps, 0);
    EXPECT_EQ(fallback.record_count(), 0u);
    fallback.release_from_tick();
    EXPECT_EQ(fallback.shaped(), 1u) << "the count lives on";
}

// On the game's threads: seeing, reading, working out and writing bodies.
TEST_F(StallFallbackTest, ARunAllocatesNothing) {
    game.put_ped(4, kLuciaModel, body_at(0.3f));
    game.put_ped(5, kJasonModel, body_at(0.25f));
    stages.records[Character::jason].extra.store(6);
    const long before = testing::allocations_on_this_thread();
    runs(3);
    EXPECT_EQ(testing::allocations_on_this_thread() - before, 0);
    EXPECT_EQ(fallback.shaped(), 2u);
    EXPECT_GT(game.writes, 0);
}

} // namespace
} // namespace ampleform
