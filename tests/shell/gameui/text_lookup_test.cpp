// The game's text lookup found by its code in the stand-in game's image, and
// the game's texts changed through it under the game's own lock.
#include "game_texts.h"
#include "gameui/text_lookup.h"
#include "support/recording_host.h"

#include <gtest/gtest.h>
#include <string>

namespace ampleform {
namespace {

// Points an entry at a text of the test's, and notes what it held.
class PointAt final : public TextChoice {
  public:
    explicit PointAt(const char* text) : text_(reinterpret_cast<std::uintptr_t>(text)) {}
    std::uintptr_t choose(std::uintptr_t current) override {
        seen = current;
        return text_;
    }
    std::uintptr_t seen = 0;

  private:
    std::uintptr_t text_;
};

class TextLookupTest : public ::testing::Test {
  protected:
    TextLookupTest()
        : game(testing::bound_game().game), texts(testing::game_texts_of_bound_game().texts) {}
    // Bound before any test's host hears of it.
    static void SetUpTestSuite() { testing::game_texts_of_bound_game(); }
    void SetUp() override { ASSERT_TRUE(testing::bound_game().bound); }
    void TearDown() override {
        game.restore_sites();
        texts.set_anchor_code(standin::AnchorCode::once);
        for (const auto routine : {standin::TextRoutine::lock_enter, standin::TextRoutine::lookup,
                                   standin::TextRoutine::lock_leave})
            texts.set_faults(routine, false);
    }

    standin::Game& game;
    standin::TextSystem& texts;
    testing::RecordingHost host;
    TextLookup lookup;
};

TEST_F(TextLookupTest, FoundOnceItChangesAGameTextUnderTheGamesLock) {
    ASSERT_TRUE(lookup.find());
    EXPECT_EQ(lookup.state(), TextLookupState::found);
    EXPECT_TRUE(host.log.empty());
    const int locks = texts.locks_taken();
    static const char kOurs[] = "Chubby 2";
    PointAt choice(kOurs);
    const std::uintptr_t games = texts.text_pointer(standin::kRowTexts[1]);
    ASSERT_EQ(lookup.change_text(standin::kRowTexts[1], choice), TextChange::done);
    EXPECT_EQ(choice.seen, games);
    EXPECT_EQ(texts.look_up(standin::kRowTexts[1]), "Chubby 2") << "as the game's screens see it";
    EXPECT_EQ(texts.locks_taken(), locks + 2) << "ours, then the game's";
    EXPECT_EQ(texts.unlocked_lookups(), 0);

    char copy[8];
    lookup.read_text(games, copy);
    EXPECT_STREQ(copy, "Curvy");
    PointAt back(reinterpret_cast<const char*>(games));
    ASSERT_EQ(lookup.change_text(standin::kRowTexts[1], back), TextChange::done);
    EXPECT_EQ(texts.text(standin::kRowTexts[1]), "Curvy");
    EXPECT_TRUE(lookup.find()) << "the search isn't run again";
}

TEST_F(TextLookupTest, AnEntryThatIsntTheGamesIsLeftAlone) {
    ASSERT_TRUE(lookup.find());
    static const char kOurs[] = "High 1";
    PointAt choice(kOurs);
    EXPECT_EQ(lookup.change_text(0x12345678, choice), TextChange::no_entry) << "no such text";
    texts.set_text(0x0BADF00D, "Someone else's");
    texts.give_foreign_owner(0x0BADF00D);
    EXPECT_EQ(lookup.change_text(0x0BADF00D, choice), TextChange::no_entry);
    EXPECT_EQ(texts.text(0x0BADF00D), "Someone else's");
    EXPECT_EQ(choice.seen, 0u);
}

// A game text routine that faults is a failed change, and leaves the lock as
// the game needs it: the game's own lookups go on. Only a fault on the way
// out of the lock comes after the entry was changed.
TEST_F(TextLookupTest, AFaultingTextRoutineIsAFailedChange) {
    ASSERT_TRUE(lookup.find());
    static const char kOurs[] = "High 1";
    const struct {
        standin::TextRoutine routine;
        const char* left;
    } cases[] = {{standin::TextRoutine::lock_enter, "Body Fat: ~3~"},
                 {standin::TextRoutine::lookup, "Body Fat: ~3~"},
                 {standin::TextRoutine::lock_leave, "High 1"}};
    for (const auto& c : cases) {
        texts.set_text(standin::kFitnessBodyLineText, "Body Fat: ~3~");
        texts.set_faults(c.routine, true);
        PointAt choice(kOurs);
        EXPECT_EQ(lookup.change_text(standin::kFitnessBodyLineText, choice), TextChange::faulted)
            << static_cast<int>(c.routine);
        texts.set_faults(c.routine, false);
        EXPECT_EQ(texts.look_up(standin::kFitnessBodyLineText), c.left)
            << static_cast<int>(c.routine);
    }
    texts.set_text(standin::kFitnessBodyLineText, "Body Fat: ~3~");
}

// Not found, found twice, or leading to a routine that isn't the game's:
// the line names where the anchor was found, 0 when it wasn't.
TEST_F(TextLookupTest, ASearchThatFailsSaysWhereAndStaysFailed) {
    struct Case {
        const char* what;
        standin::AnchorCode anchor;
        std::uint64_t changed_byte; // 0: none
        const char* where;
    } const cases[] = {
        {"the anchor twice", standin::AnchorCode::twice, 0, "0"},
        {"the anchor of another build", standin::AnchorCode::never, 0, "0"},
        {"the lock's enter changed", standin::AnchorCode::once, standin::kTextLockEnterOffset + 12,
         "2A1C340"},
        {"the lock's leave changed", standin::AnchorCode::once, standin::kTextLockLeaveOffset + 3,
         "2A1C340"},
        {"the wrapper changed", standin::AnchorCode::once, standin::kTextWrapperOffset + 7,
         "2A1C340"},
        {"the lookup changed", standin::AnchorCode::once, standin::kTextLookupOffset + 21,
         "2A1C340"},
        {"no owner mark", standin::AnchorCode::once, standin::kTextOwnerMarkOffset + 32, "2A1C340"},
    };
    for (const Case& c : cases) {
        testing::RecordingHost logged;
        TextLookup fresh;
        texts.set_anchor_code(c.anchor);
        if (c.changed_byte != 0)
            game.change_site_byte(c.changed_byte);
        EXPECT_FALSE(fresh.find()) << c.what;
        EXPECT_EQ(fresh.state(), TextLookupState::failed) << c.what;
        EXPECT_FALSE(fresh.was_found()) << c.what;
        TearDown();
        EXPECT_FALSE(fresh.find()) << c.what << ": not searched again";
        EXPECT_EQ(
            logged.log,
            std::vector<std::string>{std::string("Fitness app names: the game's text lookup wasn't "
                                                 "found (text at game+") +
                                     c.where + "): names stay the game's"})
            << c.what;
    }
}

} // namespace
} // namespace ampleform
