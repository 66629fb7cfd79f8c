#include "core/main_page.h"
#include "core/plugin.h"
#include "support/recording_host.h"

#include <gtest/gtest.h>

namespace ampleform {
namespace {

// The five switches of the main page, flipped as the user does. The switches
// are the process's: each test leaves them on, as start-up has them.
class MainPageSwitches : public ::testing::Test {
  protected:
    MainPageSwitches() { add_main_state_and_switch_rows(); }
    ~MainPageSwitches() override {
        for (const testing::RecordingHost::Toggle& toggle : host.toggles)
            toggle.callback(toggle.callback_ctx, 1);
    }

    testing::RecordingHost host;
    Switches& switches = plugin().switches;
};

// Only the switches that cached fit and face results follow raise the change
// counter, and only when their value changes.
TEST_F(MainPageSwitches, EachSetsItsSwitchAndTheFollowedOnesRaiseTheCounterOnAChange) {
    const struct {
        const char* label;
        Shared<bool> Switches::*field;
        bool raises;
    } cases[] = {
        {"Enabled", &Switches::enabled, false},
        {"Stage Names In Fitness App", &Switches::stage_names, false},
        {"Clothes Fit", &Switches::clothes_fit, false},
        {"Belly Physics", &Switches::belly_physics, true},
        {"Arms Avoid Hips", &Switches::arms_avoid_hips, true},
    };
    ASSERT_EQ(host.toggles.size(), std::size(cases));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const int changed = c.raises ? 1 : 0;
        const int before = switches.change_counter;
        ASSERT_TRUE(host.flip(c.label, true));
        EXPECT_TRUE(switches.*c.field);
        EXPECT_EQ(switches.change_counter.load(), before) << "on when it is already on";
        host.flip(c.label, false);
        EXPECT_FALSE(switches.*c.field);
        EXPECT_EQ(switches.change_counter.load(), before + changed);
        host.flip(c.label, false);
        EXPECT_EQ(switches.change_counter.load(), before + changed) << "off when it is already off";
        host.flip(c.label, true);
        EXPECT_TRUE(switches.*c.field);
        EXPECT_EQ(switches.change_counter.load(), before + 2 * changed);
    }
}

// The row names the character not played (Jason while nobody is, as the
// Tools page then acts on Lucia), its stage, and says so while a ped of that
// character is shaped.
TEST(MainPageRows, OtherCharacterNamesTheOneNotPlayedItsStageAndWhetherItIsHere) {
    testing::RecordingHost host;
    add_main_state_and_switch_rows();
    Plugin& state = plugin();
    const struct {
        Character played;
        int vanilla; // of the character not played
        int extra;
        bool here;
        const char* text;
    } cases[] = {
        {Character::lucia, kHigh, 6, true, "Jason: High 1 (here)"},
        {Character::lucia, kHigh, 6, false, "Jason: High 1"},
        {Character::jason, kUnknown, 0, true, "Lucia: level not known (here)"},
        {Character::jason, kUnknown, 0, false, "Lucia: level not known"},
        {Character::jason, kMax, 20, true, "Lucia: Max (here)"},
        {Character::none, kMedium, -1, false, "Jason: Low"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        state.stages.played.store(c.played);
        StageRecord& other = state.stages.records[other_character(state.stages.tools_target())];
        other.vanilla.store(c.vanilla);
        other.extra.store(c.extra);
        state.other_character_here.store(c.here);
        EXPECT_EQ(host.draw("Other Character"), c.text);
        other.vanilla.store(kUnknown);
        other.extra.store(0);
    }
    state.stages.played.store(Character::none);
    state.other_character_here.store(false);
}

} // namespace
} // namespace ampleform
