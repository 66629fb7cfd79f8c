// The level report hook over the stand-in game's thunk, on game threads. The
// process's binding is bound once, to one game kept for all these tests.
#include "base/switches.h"
#include "core/plugin.h"
#include "core/teardown.h"
#include "fitness_records.h"
#include "game.h"
#include "game/binding.h"
#include "game_night.h"
#include "level_report.h"
#include "stages/level_report_hook.h"
#include "stages/record_watcher.h"
#include "support/recording_host.h"
#include "testbed/bound_game.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <windows.h>

namespace ampleform {
namespace {

using testing::bound_game;

// One report object serves all the tests. Being a function-local static, it asks for the game's
// image only when the first fixture is built, not while the process is still setting up its
// globals.
standin::LevelReport& level_report() {
    static standin::LevelReport report(bound_game().game.image());
    return report;
}

// Copies the sixteen bytes out of the live image, so that a copy taken earlier can be compared
// with one taken after the hook went in or was refused. Sixteen covers the whole patch: a six-byte
// jump, its eight-byte target and two bytes of filler.
std::vector<std::uint8_t> thunk_bytes() {
    const auto* site = bound_game().game.image().at(kLevelReportThunkSite.offset);
    return {reinterpret_cast<const std::uint8_t*>(site),
            reinterpret_cast<const std::uint8_t*>(site) + 16};
}

// Each test gets its own stage model and switch, while the game, its report and the hook's site
// are shared by the process. The hook is handed references to those members, so it must be out
// before they go: the destructor's body removes it while they are all still alive.
class LevelReportHookTest : public ::testing::Test {
  protected:
    LevelReportHookTest() : game(bound_game().game), report(level_report()) {
        // Every record starts as unknown with nothing added, so a level found in one later can
        // only come from a report that was drained in the same test.
        for (StageRecord& record : stages.records) {
            record.vanilla.store(kUnknown);
            record.extra.store(0);
        }
        switches.enabled.store(true);
        report.clear_calls();
    }
    ~LevelReportHookTest() override {
        // This runs after every test, also after those that removed the hook themselves or never
        // got it in, so removing has to answer done when there is nothing to remove.
        EXPECT_EQ(remove_level_report_hook().result, HookResult::done);
    }
    static void SetUpTestSuite() { bound_game(); } // before any host hears the binding
    void SetUp() override { ASSERT_TRUE(bound_game().bound); }

    // Makes the call the way the game does, on a game thread and with that character's context as
    // the fourth argument. The result is written through a reference to a local, so this relies on
    // on_game_thread returning only when the lambda has run.
    std::uint64_t set_on_game_thread(int character, std::uint32_t stat, std::uint32_t value) {
        std::uint64_t result = 0;
        standin::GameNight::on_game_thread([&] {
            result = report.set_stat(standin::kStatOwners[character], stat, value,
                                     standin::GameNight::context_of(character));
        });
        return result;
    }

    StageModel stages;
    Switches switches;
    testing::RecordingHost host;
    standin::Game& game;
    standin::LevelReport& report;
};

TEST_F(LevelReportHookTest, JumpsFromTheThunkToTheHookAndTheGameGoesOn) {
    ASSERT_TRUE(install_level_report_hook(stages, switches.enabled));
    EXPECT_TRUE(level_report_hook_in_place());
    // The whole log is compared, so an install that works says this one line and nothing else.
    EXPECT_EQ(host.log, std::vector<std::string>{"fat level report hooked (game+447CC90)"});
    const auto bytes = thunk_bytes();
    // FF 25 with a zero displacement is an indirect jump through the eight bytes right after it.
    // Bytes 6 to 13 therefore hold the hook's address, which differs from run to run and isn't
    // compared. 6 + 8 = 14, so the last two bytes stay filler.
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 6),
              (std::vector<std::uint8_t>{0xFF, 0x25, 0, 0, 0, 0}));
    EXPECT_EQ(bytes[14], 0xCC);
    EXPECT_EQ(bytes[15], 0xCC);

    // The answer comes from the routine behind the thunk, so the hook has to pass its return value
    // back as well as its arguments on.
    EXPECT_EQ(set_on_game_thread(standin::kLucia, standin::kFatLevelStat, kHigh),
              standin::LevelReport::kStored);
    EXPECT_EQ(report.stat(standin::kStatOwners[standin::kLucia], standin::kFatLevelStat), kHigh);
    const auto calls = report.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].fourth, standin::GameNight::context_of(standin::kLucia));

    // The hook doesn't touch the stage model on the game's thread. The report waits until this
    // drain, which stores the level and logs the change, with the unknown level before it shown as
    // a question mark.
    take_level_reports(stages);
    EXPECT_EQ(stages.records[Character::lucia].vanilla, kHigh);
    EXPECT_EQ(host.count_logged("Lucia: the game reports fat level High (was ? here)"), 1);

    // Installing over a hook that is in place succeeds and logs its line again, hence the count of
    // two.
    EXPECT_TRUE(install_level_report_hook(stages, switches.enabled)) << "already in place";
    EXPECT_EQ(host.count_logged("fat level report hooked (game+447CC90)"), 2);
}

TEST_F(LevelReportHookTest, OtherStatsGoThroughUnreported) {
    ASSERT_TRUE(install_level_report_hook(stages, switches.enabled));
    // The stat has to reach the game with its value, yet leave Jason's level unknown: only the fat
    // level is queued for the tick.
    set_on_game_thread(standin::kJason, standin::kStaminaStat, 2);
    take_level_reports(stages);
    EXPECT_EQ(report.stat(standin::kStatOwners[standin::kJason], standin::kStaminaStat), 2u);
    EXPECT_EQ(stages.records[Character::jason].vanilla, kUnknown);
}

TEST_F(LevelReportHookTest, SeventyReportsBetweenTwoDrainsKeepTheSixtyFourOldest) {
    ASSERT_TRUE(install_level_report_hook(stages, switches.enabled));
    standin::GameNight::on_game_thread([&] {
        // The values alternate between 0 and 1, and the first differs from the unknown level, so
        // every report kept is a change and logs one line. Of the 70, 64 find room and 6 are
        // dropped, though the game's own routine still gets them all.
        for (std::uint32_t i = 0; i < 70; ++i)
            report.set_stat(standin::kStatOwners[standin::kLucia], standin::kFatLevelStat, i % 2,
                            0);
    });
    EXPECT_EQ(report.calls().size(), 70u) << "the game's calls all go on";
    take_level_reports(stages);
    EXPECT_EQ(host.count_logged(testing::starting_with("Lucia: the game reports fat level ")), 64)
        << "each report changed her level";
    EXPECT_EQ(stages.records[Character::lucia].vanilla, kMedium) << "the 64th, not the 70th";
}

TEST_F(LevelReportHookTest, RemovingItPutsTheThunkBack) {
    ASSERT_TRUE(install_level_report_hook(stages, switches.enabled));
    ASSERT_EQ(remove_level_report_hook().result, HookResult::done);
    EXPECT_FALSE(level_report_hook_in_place());
    const auto bytes = thunk_bytes();
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), kLevelReportThunkSite.required.begin()));
    EXPECT_EQ(set_on_game_thread(standin::kLucia, standin::kFatLevelStat, kMax),
              standin::LevelReport::kStored);
    // The call above went straight to the game's routine, so the drain finds nothing and the level
    // stays unknown.
    take_level_reports(stages);
    EXPECT_EQ(stages.records[Character::lucia].vanilla, kUnknown);
}

// A tick under way on another thread while the plug-in stops may hook again
// after the shut-down's teardown: the next teardown (the unload's) takes the
// hook out though the plug-in is stopped already.
TEST_F(LevelReportHookTest, ATeardownWhileStoppedStillTakesTheHookOut) {
    ASSERT_FALSE(plugin().started);
    ASSERT_TRUE(install_level_report_hook(stages, switches.enabled));
    EXPECT_EQ(teardown(), 0u);
    EXPECT_FALSE(level_report_hook_in_place());
    EXPECT_TRUE(std::ranges::equal(thunk_bytes(), kLevelReportThunkSite.required));
}

// The routine behind the thunk runs with the last error the game's thread
// had, whatever the hook did before it: here a read of Lucia's record that
// faults.
TEST_F(LevelReportHookTest, TheGameThreadsLastErrorGoesOnUnchanged) {
    // Reserved but never committed, so every read of it faults. The record's address lies 0x100
    // inside, which keeps the header in front of it within the same reservation.
    void* gone = VirtualAlloc(nullptr, 0x10000, MEM_RESERVE, PAGE_NOACCESS);
    ASSERT_NE(gone, nullptr);
    record_watch().records[Character::lucia].address.store(reinterpret_cast<std::uintptr_t>(gone) +
                                                           0x100);
    ASSERT_TRUE(install_level_report_hook(stages, switches.enabled));
    constexpr DWORD kGamesError = 0x2000BEEF;
    DWORD after = 0;
    standin::GameNight::on_game_thread([&] {
        // The last error belongs to a thread, so it is set and read back inside one lambda, with
        // nothing but the report between the two.
        SetLastError(kGamesError);
        report.set_stat(standin::kStatOwners[standin::kLucia], standin::kFatLevelStat, kHigh, 0);
        after = GetLastError();
    });
    // The watch outlives this test, so it gives up the address before the memory behind it is
    // released.
    record_watch().forget(0);
    VirtualFree(gone, 0, MEM_RELEASE);
    EXPECT_EQ(after, kGamesError);
    EXPECT_EQ(report.stat(standin::kStatOwners[standin::kLucia], standin::kFatLevelStat), kHigh);
}

TEST_F(LevelReportHookTest, AThunkOfAnotherBuildIsLeftAlone) {
    // One differing byte is enough for the install to refuse. The copy is taken after the change,
    // to show that a refused install writes nothing at all.
    game.change_site_byte(kLevelReportThunkSite.offset + 1);
    const auto changed = thunk_bytes();
    EXPECT_FALSE(install_level_report_hook(stages, switches.enabled));
    EXPECT_EQ(thunk_bytes(), changed);
    // Every check before this is an EXPECT, so the site is put right for the following tests even
    // when one of them fails.
    game.restore_sites();
    EXPECT_EQ(host.log, std::vector<std::string>{
                            "fat level report: game+447CC90 isn't what 1.0.2.1 has: the game's "
                            "level can't be held at High"});
}

// A game thread parked on the thunk's filler: the patcher never writes over it.
TEST_F(LevelReportHookTest, AThreadStandingInTheThunkKeepsItOut) {
    // Six bytes in is filler, but it lies within the fourteen bytes the jump and its target would
    // take. A thread standing there would wake up in the middle of the new address.
    const std::uint64_t spin_offset = kLevelReportThunkSite.offset + 6;
    const std::uint8_t spin[] = {0xEB, 0xFE}; // jmp $
    const std::uint8_t filler[] = {0xCC, 0xCC};
    const std::uintptr_t spin_address = game.address(spin_offset);
    game.image().write(spin_offset, spin);
    HANDLE thread = CreateThread(nullptr, 0, reinterpret_cast<LPTHREAD_START_ROUTINE>(spin_address),
                                 nullptr, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    bool parked = false;
    // A new thread first runs the system's start-up code, so it is stopped and looked at again and
    // again until its instruction pointer is exactly on the loop. When it is, the loop ends
    // without resuming it.
    for (int attempt = 0; attempt < 10000 && !parked; ++attempt) {
        SuspendThread(thread);
        CONTEXT context{};
        context.ContextFlags = CONTEXT_CONTROL;
        parked = GetThreadContext(thread, &context) && context.Rip == spin_address;
        if (!parked) {
            ResumeThread(thread);
            Sleep(1);
        }
    }
    // The filler goes back before the install, so that the thunk's bytes match and only the
    // thread's position can be the reason for the refusal. It also comes before the ASSERT, which
    // would otherwise leave the loop in the shared image.
    game.image().write(spin_offset, filler); // the thread stays suspended on it
    ASSERT_TRUE(parked);

    EXPECT_FALSE(install_level_report_hook(stages, switches.enabled));
    EXPECT_TRUE(std::ranges::equal(thunk_bytes(), kLevelReportThunkSite.required));
    // The thread is ended rather than resumed, since the loop it stood on is now breakpoint
    // filler.
    TerminateThread(thread, 0);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    EXPECT_EQ(host.log, std::vector<std::string>{
                            "fat level report: game+447CC90 isn't what 1.0.2.1 has: the game's "
                            "level can't be held at High"});
}

// The game's night with Lucia at High and four stages added.
class LevelReportNightTest : public LevelReportHookTest {
  protected:
    // The night is built from the records, so they must stay declared before it. The watch is then
    // pointed at Lucia's record by hand, header and address, as if a search had found it.
    LevelReportNightTest() : night(records, report) {
        records.place(standin::kLucia, {kHigh, 1, 0, false});
        std::uint64_t header;
        std::memcpy(&header, reinterpret_cast<const void*>(records.address(standin::kLucia) - 8),
                    8);
        RecordWatch& watch = record_watch();
        watch.use_memory(game_record_memory());
        watch.records[Character::lucia].header.store(header);
        watch.records[Character::lucia].address.store(records.address(standin::kLucia));
        stages.records[Character::lucia].vanilla.store(kHigh);
        stages.records[Character::lucia].extra.store(4);
        // The queue is shared by the process, so what earlier tests left is thrown away and an
        // entry popped later is the test's own.
        NightEntry stale;
        while (night_queue().pop(stale)) {
        }
    }
    // The hook comes out only in the base class's destructor, after the records here are gone, so
    // the watch has to let go of their address first.
    ~LevelReportNightTest() override { record_watch().forget(0); }

    standin::FitnessRecords records;
    standin::GameNight night;
};

TEST_F(LevelReportNightTest, AGainAtHighIsHeldThroughTheGamesOwnNight) {
    ASSERT_TRUE(install_level_report_hook(stages, switches.enabled));
    // High and a gain of one would make Max, as the next test shows. With the hook the game is
    // told High, its record stays at High with the change used up, and the gain survives only as
    // the queue's entry for the tick.
    records.set_change_tonight(standin::kLucia, +1);
    night.run();
    const auto calls = report.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].value, static_cast<std::uint32_t>(kHigh)) << "what the game was told";
    EXPECT_EQ(records.read(standin::kLucia).level, kHigh);
    EXPECT_EQ(records.read(standin::kLucia).change, 0);
    NightEntry entry;
    ASSERT_TRUE(night_queue().pop(entry));
    EXPECT_EQ(entry.delta, +1);
    EXPECT_EQ(entry.held, kHigh);
}

TEST_F(LevelReportNightTest, SwitchedOffTheGameGoesToMax) {
    ASSERT_TRUE(install_level_report_hook(stages, switches.enabled));
    // Switched off after the install: the hook reads the switch at each report, so it stays in
    // place and lets the game's own value through.
    switches.enabled.store(false);
    records.set_change_tonight(standin::kLucia, +1);
    night.run();
    EXPECT_EQ(report.calls().at(0).value, static_cast<std::uint32_t>(kMax));
    EXPECT_EQ(records.read(standin::kLucia).level, kMax);
    NightEntry entry;
    EXPECT_FALSE(night_queue().pop(entry));
    take_level_reports(stages);
    EXPECT_EQ(stages.records[Character::lucia].vanilla, kMax)
        << "the report still reaches the tick";
}

} // namespace
} // namespace ampleform
