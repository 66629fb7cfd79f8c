/*
 * Checks the search that walks the game's ped pool for copies of the played ped, the twins, and
 * for peds of the other character. A search gets the followed peds, a scene with the played ped's
 * record, the stages, the past records and a clock, and the game to read. It does nothing before
 * its next due time; once it runs, it drops twins that are gone and adds and logs the peds it
 * takes. The tests set up the fake's slots, pick the clock, and compare the records, the log and
 * the fake's read counts.
 */
#include "peds/body_writes.h"
#include "peds/ped_search.h"
#include "shapes/slider_catalogue.h"
#include "support/recording_host.h"
#include "unit/peds/fake_ped_game.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace ampleform {
namespace {

using testing::FakePedGame;

constexpr std::uintptr_t kLuciaModel = 0x30001000;
constexpr std::uintptr_t kJasonModel = 0x30002000;
constexpr std::uintptr_t kStrangerModel = 0x30003000;

// Every control of the slider table: first controls at the value, second
// ones at 0, as a body the game builds holds them.
ControlValues body_at(float value) {
    ControlValues body;
    for (const SliderRow& row : slider_rows()) {
        body[row.first] = value;
        if (row.second != 0)
            body[row.second] = 0.0f;
    }
    return body;
}

// The changes win over the body's values and may add controls it lacks. The body is a copy, so the
// caller's stays as it was.
ControlValues with(ControlValues body, const ControlValues& changes) {
    for (const auto& [id, value] : changes)
        body[id] = value;
    return body;
}

// The first controls of the first `count` fat rows at the value.
ControlValues fat_controls_at(float value, std::size_t count) {
    ControlValues values;
    for (const SliderRow& row : slider_rows())
        if (row.kind == SliderKind::fat && values.size() < count)
            values[row.first] = value;
    return values;
}

std::string hex(std::uintptr_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(value));
    return text;
}

// Builds the whole expected line, with the indexes taken from fat_index itself. A test using it
// thus checks which two bodies are measured and what the match is put down to, and not how the
// index is worked out.
std::string twin_line(std::uintptr_t ped, int slot, const char* by, const char* body,
                      const ControlValues& its, const ControlValues& played_own) {
    char line[256];
    std::snprintf(line, sizeof line,
                  "twin of Lucia found: ped %s (pool slot %d, by %s; its body %s, fat index "
                  "%.3f, the played ped's %.3f)",
                  hex(ped).c_str(), slot, by, body, fat_index(its), fat_index(played_own));
    return line;
}

// Lucia played in pool slot 0 with the game's body and the plug-in's values
// written on top; Jason nowhere.
class PedSearchTest : public ::testing::Test {
  protected:
    // Own and written have to be set before the ped is put in the pool, as its block is made from
    // both. Six written controls are one more than the five needed to tell the plug-in's body.
    PedSearchTest() {
        played.own = body_at(0.1f);
        played.written = fat_controls_at(0.5f, 6);
        played.model = kLuciaModel;
        played.ped = game.put_ped(0, kLuciaModel, with(played.own, played.written));
        played.block = game.peds.at(played.ped).block;
    }

    void search(double clock) { search_peds(peds, scene(clock), game); }
    SearchScene scene(double clock) { return {Character::lucia, played, stages, past, clock}; }
    ControlValues shaped() const { return with(played.own, played.written); }

    testing::RecordingHost host;
    FakePedGame game;
    StageModel stages;
    std::deque<PedRecord> past;
    PedRecord played;
    FollowedPeds peds;
};

TEST_F(PedSearchTest, RunsOnceASecondAndAtOnceWhenMadeDue) {
    // A run sets the next one a second after its own clock, also when it came early or late. Made
    // due at 1.5, it runs again at 2.5 and not at 2.0; after the gap up to 10.0 it runs once, with
    // no searches made up for.
    const struct {
        double clock;
        bool made_due;
        bool runs;
    } steps[] = {
        {0.0, false, true},  {0.5, false, false}, {0.99, false, false}, {1.0, false, true},
        {1.5, true, true},   {2.0, false, false}, {2.49, false, false}, {2.5, false, true},
        {10.0, false, true}, {10.1, true, true},  {10.2, false, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.clock);
        if (step.made_due)
            peds.next_search = 0;
        const int reads = game.pool_reads;
        search(step.clock);
        EXPECT_EQ(game.pool_reads - reads, step.runs ? 1 : 0);
    }
}

TEST_F(PedSearchTest, AsksForTheOtherCharactersModelEveryTwoSecondsUntilItIsKnown) {
    // The search at 1 runs but does not ask, as the last question was one second ago. The answer
    // at 2 ends the asking, so the different model given at 5 goes unnoticed.
    const struct {
        double clock;
        std::uintptr_t natives_give;
        int queries;
    } steps[] = {{0, 0, 1},           {1, 0, 1},           {2, kJasonModel, 2},
                 {3, kJasonModel, 2}, {4, kJasonModel, 2}, {5, 0x30009000, 2}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.clock);
        game.character_models[Character::jason] = step.natives_give;
        search(step.clock);
        EXPECT_EQ(game.model_queries, step.queries);
    }
    EXPECT_EQ(peds.models[Character::jason], kJasonModel);
    EXPECT_EQ(host.log, std::vector<std::string>{"Jason's model: " + hex(kJasonModel)});
}

// A ped of the played ped's kind in the pool is taken as a twin when it has
// the played ped's model, or the game's own body of the played ped; a body the
// plug-in wrote shows it as one already shaped.
TEST_F(PedSearchTest, TakesCopiesOfThePlayedPedAndLeavesStrangers) {
    struct Candidate {
        const char* what;
        std::uintptr_t model;
        ControlValues body;
        std::uint64_t kind;
        const char* by; // null: not taken
        const char* its_body;
    };
    const ControlValues own = played.own;
    // The added or missing control is the only difference, so these two show that the game's body
    // is matched on the same set of controls and not just on the ones both have.
    const ControlValues one_more = with(own, {{0x12345678, 0.1f}});
    ControlValues one_fewer = own;
    one_fewer.erase(one_fewer.begin());
    // The played ped's model is enough even when the body differs, and the body then just decides
    // the wording. Without that model the ped must wear the game's own body: a control 0.0009 off
    // is taken, one 0.002 off is not. The plug-in's body does not count there, and a ped of
    // another kind is refused even with both model and body right.
    const Candidate candidates[] = {
        {"a copy with the game's body", kLuciaModel, own, FakePedGame::kHuman, "model",
         "is the game's"},
        {"a copy with our body", kLuciaModel, shaped(), FakePedGame::kHuman, "model",
         "is ours already"},
        {"a copy with another body", kLuciaModel, body_at(0.3f), FakePedGame::kHuman, "model",
         "differs"},
        {"another model with the game's body", kStrangerModel, own, FakePedGame::kHuman, "body",
         "is the game's"},
        {"no model with the game's body", 0, own, FakePedGame::kHuman, "body", "is the game's"},
        {"the game's body within 0.001", kStrangerModel,
         with(own, {{own.begin()->first, own.begin()->second + 0.0009f}}), FakePedGame::kHuman,
         "body", "is the game's"},
        {"a stranger", kStrangerModel, body_at(0.3f), FakePedGame::kHuman, nullptr, nullptr},
        {"another model with our body", kStrangerModel, shaped(), FakePedGame::kHuman, nullptr,
         nullptr},
        {"another model, the game's body but one control more", kStrangerModel, one_more,
         FakePedGame::kHuman, nullptr, nullptr},
        {"another model, the game's body but one control fewer", kStrangerModel, one_fewer,
         FakePedGame::kHuman, nullptr, nullptr},
        {"another model, a control 0.002 off the game's", kStrangerModel,
         with(own, {{own.begin()->first, own.begin()->second + 0.002f}}), FakePedGame::kHuman,
         nullptr, nullptr},
        {"a copy of another kind", kLuciaModel, own, FakePedGame::kAnimal, nullptr, nullptr},
    };
    for (const Candidate& c : candidates) {
        SCOPED_TRACE(c.what);
        host.log.clear();
        // This also sets the next search back to its default, so the search at clock 0 runs for
        // each candidate. The pool is kept, and the new ped takes over slot 3.
        peds = {};
        const std::uintptr_t ped = game.put_ped(3, c.model, c.body, c.kind);
        search(0);
        if (c.by == nullptr) {
            EXPECT_TRUE(peds.twins.empty());
            EXPECT_TRUE(host.log.empty());
            continue;
        }
        ASSERT_EQ(peds.twins.size(), 1u);
        const PedRecord& twin = peds.twins.front();
        EXPECT_EQ(twin.ped, ped);
        EXPECT_EQ(twin.model, c.model);
        EXPECT_EQ(twin.block, game.peds.at(ped).block);
        // A twin already shaped has no game body left to learn from, so its record takes over the
        // played ped's own and written values. For the others both are still empty after the
        // search.
        const bool ours = std::string(c.its_body) == "is ours already";
        EXPECT_EQ(twin.own, ours ? played.own : ControlValues{});
        EXPECT_EQ(twin.written, ours ? played.written : ControlValues{});
        EXPECT_EQ(host.log, std::vector<std::string>{
                                twin_line(ped, 3, c.by, c.its_body, c.body, played.own)});
    }
}

// The played ped's own values tell the game's body only when there are 20 of
// them and 5 are shaped; its written values tell ours only when there are 5.
TEST_F(PedSearchTest, TheGamesBodyAndOursNeedEnoughControlsToTell) {
    const auto firsts = [](std::size_t count, std::size_t shaped) {
        ControlValues values;
        // The right side of the assignment is worked out before the new entry is made, so the size
        // is the number of controls already in. With 20 and 5, the first five get 0.1 and the
        // other 15 get 0.02, which is too low to count as shaped.
        for (const SliderRow& row : slider_rows())
            if (values.size() < count)
                values[row.first] = values.size() < shaped ? 0.1f : 0.02f;
        return values;
    };
    // Each refused case misses one condition: the 19 values are all shaped, and the 20 with 4
    // shaped are enough in number. The last two have the played model, so the ped is taken either
    // way and the log line alone shows whether its body was known as ours.
    const struct {
        const char* what;
        ControlValues own;
        std::size_t written;
        std::uintptr_t model;
        bool wears_ours;      // else the game's own body
        const char* its_body; // null: not taken
    } cases[] = {
        {"20 own values, 5 shaped", firsts(20, 5), 6, kStrangerModel, false, "is the game's"},
        {"19 own values", firsts(19, 19), 6, kStrangerModel, false, nullptr},
        {"20 own values, 4 shaped", firsts(20, 4), 6, kStrangerModel, false, nullptr},
        {"5 written values", firsts(20, 5), 5, kLuciaModel, true, "is ours already"},
        {"4 written values", firsts(20, 5), 4, kLuciaModel, true, "differs"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        peds = {};
        host.log.clear();
        played.own = c.own;
        played.written.clear();
        for (const auto& [id, value] : c.own)
            if (played.written.size() < c.written)
                played.written[id] = 0.7f;
        const ControlValues body = c.wears_ours ? shaped() : played.own;
        const std::uintptr_t ped = game.put_ped(4, c.model, body);
        search(0);
        if (c.its_body == nullptr) {
            EXPECT_TRUE(peds.twins.empty());
            continue;
        }
        ASSERT_EQ(peds.twins.size(), 1u);
        EXPECT_EQ(host.log, std::vector<std::string>{
                                twin_line(ped, 4, c.model == kLuciaModel ? "model" : "body",
                                          c.its_body, body, played.own)});
    }
}

TEST_F(PedSearchTest, AFollowedPedThePlayedOneAndAPedWithoutABodyAreNotTakenAgain) {
    const std::uintptr_t twin = game.put_ped(1, kLuciaModel, played.own);
    search(0);
    ASSERT_EQ(peds.twins.size(), 1u);
    // This ped and the next have the played ped's model and would be taken if they had a body: the
    // first has no block, the second a block that holds no controls.
    const std::uintptr_t no_body = game.put_ped(2, kLuciaModel, played.own);
    game.peds.at(no_body).block = 0;
    game.put_ped(3, kLuciaModel, {});
    host.log.clear();
    for (double clock : {1.0, 2.0, 3.0})
        search(clock);
    ASSERT_EQ(peds.twins.size(), 1u);
    EXPECT_EQ(peds.twins.front().ped, twin);
    EXPECT_TRUE(host.log.empty());
}

TEST_F(PedSearchTest, APoolThatCantBeReadOrIsNoPoolIsNotWalked) {
    // Slot sizes from 256 to 65536 bytes are accepted, both ends included, while a first slot at
    // 0x10000 itself is refused. The pool holds a copy in the refused cases too, one that is found
    // when the header is good, as the first case shows.
    const struct {
        const char* what;
        bool readable;
        std::uint64_t first_slot;
        std::uint32_t slot_size;
        bool played_kind_readable;
        bool walked;
    } cases[] = {
        {"a pool", true, FakePedGame::kFirstSlot, FakePedGame::kSlotSize, true, true},
        {"no header", false, FakePedGame::kFirstSlot, FakePedGame::kSlotSize, true, false},
        {"slots of 256 bytes", true, FakePedGame::kFirstSlot, 256, true, true},
        {"slots of 255 bytes", true, FakePedGame::kFirstSlot, 255, true, false},
        {"slots of 65536 bytes", true, FakePedGame::kFirstSlot, 65536, true, true},
        {"slots of 65537 bytes", true, FakePedGame::kFirstSlot, 65537, true, false},
        {"the first slot at the lowest pointer", true, 0x10000, FakePedGame::kSlotSize, true,
         false},
        {"the played ped's kind can't be read", true, FakePedGame::kFirstSlot,
         FakePedGame::kSlotSize, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakePedGame pool;
        pool.pool_readable = c.readable;
        // The header has to be set before peds are put in, since the fake works out their
        // addresses from it.
        pool.header = {c.first_slot, c.slot_size};
        const std::uintptr_t played_ped = pool.put_ped(0, kLuciaModel, played.own);
        pool.put_ped(2, kLuciaModel, played.own);
        // With no readable slot the fake gives no kind for the played ped either, so there is
        // nothing to compare the others with.
        pool.readable_slots = c.played_kind_readable ? 64 : 0;
        PedRecord record = played;
        record.ped = played_ped;
        FollowedPeds found;
        search_peds(found, {Character::lucia, record, stages, past, 0}, pool);
        EXPECT_EQ(found.twins.size(), c.walked ? 1u : 0u);
        EXPECT_EQ(found.next_search, 1.0) << "the next search is a second on either way";
    }
}

TEST_F(PedSearchTest, TheWalkEndsAtTheFirstSlotThatCantBeReadAndAfter4096Slots) {
    // Slot 5 is the last of 6 readable slots but the first past the end of 5. Slot 4095 is the
    // 4096th and last one looked at; slot 4096 could be read but is not reached. The empty slots
    // in between have the kind 0 and do not end the walk.
    const struct {
        int slot;
        int readable_slots;
        bool found;
    } cases[] = {{5, 6, true}, {5, 5, false}, {4095, 5000, true}, {4096, 5000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slot);
        FakePedGame pool;
        pool.readable_slots = c.readable_slots;
        PedRecord record = played;
        record.ped = pool.put_ped(0, kLuciaModel, played.own);
        pool.put_ped(c.slot, kLuciaModel, played.own);
        FollowedPeds found;
        search_peds(found, {Character::lucia, record, stages, past, 0}, pool);
        EXPECT_EQ(found.twins.size(), c.found ? 1u : 0u);
    }
}

TEST_F(PedSearchTest, TheOtherCharactersPedIsAddedOnceHoweverOftenItIsFound) {
    game.character_models[Character::jason] = kJasonModel;
    const std::uintptr_t jason = game.put_ped(2, kJasonModel, body_at(0.2f));
    for (double clock : {0.0, 1.0, 2.0, 3.0}) {
        search(clock);
        if (clock == 0.0) {
            ASSERT_EQ(peds.others.size(), 1u);
            EXPECT_EQ(peds.others_refresh, 0.0) << "a new ped is refreshed at once";
            // This serves as a marker: were the ped added again by a later search, the time would
            // go back to 0.
            peds.others_refresh = 5.0;
        }
    }
    ASSERT_EQ(peds.others.size(), 1u);
    EXPECT_TRUE(peds.twins.empty());
    const PedRecord& record = peds.others.front();
    EXPECT_EQ(record.ped, jason);
    EXPECT_EQ(record.model, kJasonModel);
    EXPECT_EQ(record.block, game.peds.at(jason).block);
    EXPECT_EQ(peds.others_refresh, 5.0) << "found again, not added again";
    char line[160];
    std::snprintf(line, sizeof line,
                  "Jason is here too: ped %s (pool slot 2), stage not known; the body is the "
                  "game's, fat index %.3f",
                  hex(jason).c_str(), fat_index(body_at(0.2f)));
    EXPECT_EQ(host.log, (std::vector<std::string>{"Jason's model: " + hex(kJasonModel), line}));
}

// The other character's ped: its stage as its record knows it, and a body
// found again in the past records; with the played ped's own model, it is
// only a copy of the played ped.
TEST_F(PedSearchTest, TheOtherCharactersPedsLineSaysItsStageAndWhetherItsBodyIsOurs) {
    game.character_models[Character::jason] = kJasonModel;
    const std::uintptr_t jason = game.put_ped(2, kJasonModel, body_at(0.2f));
    stages.records[Character::jason].vanilla.store(kHigh);
    stages.records[Character::jason].extra.store(6);
    // The block holds 0.2 in its first controls, which fits neither the own nor the written values
    // here. So it is the past record for this ped, and not a look at its values, that makes the
    // body ours.
    PedRecord before;
    before.ped = jason;
    before.model = kJasonModel;
    before.block = game.peds.at(jason).block;
    before.own = body_at(0.1f);
    before.written = fat_controls_at(0.5f, 5);
    past.push_back(before);
    search(0);
    ASSERT_EQ(peds.others.size(), 1u);
    EXPECT_EQ(peds.others.front().own, before.own);
    EXPECT_EQ(peds.others.front().written, before.written);
    // The record is moved out of the past, not copied, so the body has one record to be given back
    // from.
    EXPECT_TRUE(past.empty());
    EXPECT_TRUE(host.logged(testing::starting_with("Jason is here too: ped " + hex(jason) +
                                                   " (pool slot 2), stage High 1; the body is ours "
                                                   "already, fat index ")));
}

// A model the natives give for both characters tells no ped of the other
// character: a ped with it is a copy of the played one.
TEST_F(PedSearchTest, APedWithThePlayedModelIsNoPedOfTheOtherCharacter) {
    game.character_models[Character::jason] = kLuciaModel;
    const std::uintptr_t copy = game.put_ped(5, kLuciaModel, played.own);
    search(0);
    EXPECT_TRUE(peds.others.empty());
    ASSERT_EQ(peds.twins.size(), 1u);
    EXPECT_EQ(peds.twins.front().ped, copy);
}

TEST_F(PedSearchTest, TwinsThatAreGoneAreDroppedAtTheNextSearch) {
    // Each leaves a ped the search does not take again.
    const struct {
        const char* what;
        void (*go)(FakePedGame& game, std::uintptr_t ped);
    } cases[] = {
        {"another kind", [](FakePedGame& game,
                            std::uintptr_t ped) { game.peds.at(ped).kind = FakePedGame::kAnimal; }},
        {"the slot freed",
         [](FakePedGame& game, std::uintptr_t ped) {
             game.peds.at(ped) = {0, 0, 0};
         }},
        {"another model and body",
         [](FakePedGame& game, std::uintptr_t ped) {
             // Both have to change: with the model alone changed, the ped would still wear the
             // game's body and be taken again by it.
             game.peds.at(ped).model = kStrangerModel;
             game.body(ped) = body_at(0.3f);
         }},
        {"no body block",
         [](FakePedGame& game, std::uintptr_t ped) { game.peds.at(ped).block = 0; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        peds = {};
        const std::uintptr_t staying = game.put_ped(1, kLuciaModel, played.own);
        const std::uintptr_t going = game.put_ped(2, kLuciaModel, played.own);
        search(0);
        ASSERT_EQ(peds.twins.size(), 2u);
        host.log.clear();
        c.go(game, going);
        search(0.5);
        EXPECT_EQ(peds.twins.size(), 2u) << "not before the next search";
        search(1.0);
        ASSERT_EQ(peds.twins.size(), 1u);
        EXPECT_EQ(peds.twins.front().ped, staying);
        EXPECT_EQ(host.log, std::vector<std::string>{"twin " + hex(going) + " gone"});
    }
}

} // namespace
} // namespace ampleform
