// Stages kept per save slot, learnt from the game's own file opens on its
// save thread: saves, the save menu's listing, loads and the world reloading.
#include "core/version.h"
#include "game_saves.h"
#include "held_file_open.h"
#include "import_table.h"
#include "plugin_game_fixture.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace ampleform::testing {
namespace {

// The tests compare saves.ini as a whole, so this line and its CR LF have to match what the
// plug-in writes byte for byte.
constexpr const char* kSavesHeader =
    "# Ampleform per save slot (SARC number): <slot>.<who>=<vanilla level>,<added stages>\r\n";

std::string read_alone(int slot) {
    return "save slot " + std::to_string(slot) + " read alone: a load if the world reloads";
}
std::string written(int slot) {
    return "save slot " + std::to_string(slot) + " written: stages kept with it";
}

// What an import entry holds while nobody hooks it; the tests compare the executable's entries
// with this address.
std::uintptr_t system_create_file() {
    return reinterpret_cast<std::uintptr_t>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "CreateFileW"));
}

// The saves are made through the executable's own CreateFileW import, so once the library is
// loaded its hook sees each open. A load takes two things, in either order: a slot's read that
// stays alone for a quiet moment, and a reload of the world.
class SaveSlotsTest : public GameTest {
  protected:
    // Lucia played at High with six stages added; Jason at Medium with two.
    void play() { play_lucia(kHigh, 6, "jason.vanilla=1\r\njason.extra=2\r\n"); }

    // Reads settle once the game has read nothing for more than 750 ms.
    void after_a_quiet_moment() {
        // Real time has to pass here, as frames only move the host's clock on; the frame after it
        // lets the plug-in act on the settled read.
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        frames(1);
    }

    void reload_lucia(int level) {
        // A reload makes a new ped, and the fixture's lucia has to follow it, or the body checks
        // would read the old one.
        lucia = saves.reload_world(standin::kLucia, level);
        frames(2);
    }

    void saves_ini(const std::string& lines) { data.write("saves.ini", kSavesHeader + lines); }

    // Built after the base class and destroyed before it, so the game it refers to is there for
    // its whole life.
    standin::GameSaves saves{game};
};

TEST_F(SaveSlotsTest, TheLibraryHooksTheExecutablesImportAsItIsLoadedAndPutsItBackAtUnload) {
    // Taken before the library is loaded, to have the number of imports for the log line and the
    // values the unload must put back.
    const std::vector<std::uintptr_t> before = standin::create_file_imports();
    ASSERT_FALSE(before.empty()) << "the stand-in game opens its saves through the import";
    for (std::uintptr_t value : before)
        EXPECT_EQ(value, system_create_file());

    // Loads the library without calling its init, which shows that the hook goes in with the load
    // alone.
    load();
    for (std::uintptr_t value : standin::create_file_imports())
        EXPECT_NE(value, system_create_file()) << "hooked before the host called anything";
    ASSERT_EQ(host.init(), 0);
    const std::string line = "save watch: " + std::to_string(before.size()) +
                             " import(s) of CreateFileW in the layer hooked since the plugin "
                             "was loaded";
    const auto lines = host.log_texts();
    const auto found = std::ranges::find(lines, line);
    ASSERT_NE(found, lines.end()) << line;
    // The watch's line has to stand directly before the start line: the hook is older than the
    // start.
    EXPECT_EQ(*(found + 1),
              std::string("Ampleform ") + kVersion + " started (data: " + data.data_folder() + ")");

    host.shutdown();
    host.unload();
    EXPECT_EQ(standin::create_file_imports(), before);
    // This open goes through the import once the library is gone; an entry still leading into it
    // would crash here.
    EXPECT_TRUE(saves.write_file(L"options")) << "the game's opens still work";
}

// A throw in the teardown (a failed allocation) skips none of the steps that
// must run: the host's table is let go at the shut-down, and the imports
// hold the system's CreateFileW again before the unloaded code is gone.
using ThrowingTeardownTest = PluginTest;

TEST_F(ThrowingTeardownTest, ShutdownAndUnloadStillLetTheHostGoAndPutTheImportsBack) {
    const std::vector<std::uintptr_t> before = standin::create_file_imports();
    ASSERT_TRUE(host.load(standin::beside_executable(L"throwing_teardown.asi")));
    ASSERT_NE(standin::create_file_imports().at(0), system_create_file());
    ASSERT_EQ(host.init(), 0);

    host.shutdown();
    EXPECT_TRUE(logged("switched off in 0 ms"));
    // Counted after the shut-down's own lines, so whatever the late frames logged would show as a
    // difference.
    const auto lines = host.log_texts().size();
    host.run_late_frames(1, kFrame);
    EXPECT_EQ(host.log_texts().size(), lines) << "nothing is logged once the host table is gone";

    host.unload();
    EXPECT_EQ(standin::create_file_imports(), before);
}

TEST_F(SaveSlotsTest, ASaveWrittenIntoASlotKeepsBothCharactersStagesInSavesIni) {
    play();
    start();
    frames(2);
    saves.save(3);
    frames(1);
    EXPECT_EQ(count_logged(written(3)), 1) << "one line for the slot's two files";
    EXPECT_EQ(data.read("saves.ini"), std::string(kSavesHeader) + "3.jason=1,2\r\n3.lucia=2,6\r\n");

    // Adds to the played character only: slot 12 gets Lucia's seven stages while Jason keeps his
    // two, and slot 3 keeps the six it was saved with.
    host.press(kTools, "Gain One Stage");
    saves.save(12);
    frames(1);
    // The file is ordered by character and then by slot as a number, so 3 comes before 12, which
    // sorting as text would turn round.
    EXPECT_EQ(data.read("saves.ini"), std::string(kSavesHeader) + "3.jason=1,2\r\n" +
                                          "12.jason=1,2\r\n" + "3.lucia=2,6\r\n" +
                                          "12.lucia=2,7\r\n");
    EXPECT_EQ(text(kMain, "Save"), "none loaded yet");
}

TEST_F(SaveSlotsTest, LoadingAnOlderSlotBringsItsStagesBack) {
    play();
    start();
    frames(2);
    saves.save(1);
    frames(1);
    host.press(kTools, "Gain One Stage");
    host.press(kTools, "Gain One Stage");
    saves.save(2);
    frames(1);
    ASSERT_EQ(text(kMain, "Levels"), "vanilla High, extra +8");

    // The state now differs from slot 1 by two stages (+8 against +6), so a load taken too early
    // would show in the levels.
    saves.load(1);
    after_a_quiet_moment();
    EXPECT_EQ(count_logged(read_alone(1)), 1);
    EXPECT_EQ(text(kMain, "Levels"), "vanilla High, extra +8") << "until the world reloads";

    reload_lucia(kHigh);
    EXPECT_EQ(count_logged("save slot 1 loaded: Lucia vanilla 2 extra 6, Jason vanilla 1 extra 2"),
              1);
    EXPECT_EQ(text(kMain, "Save"), "slot 1");
    EXPECT_EQ(text(kMain, "Levels"), "vanilla High, extra +6");
    EXPECT_EQ(count_logged("Lucia: stage High 1 (vanilla 2, extra 6)"), 2)
        << "the stage is logged again after a load";
    EXPECT_NEAR(body(kBellyFat), 0.8f, 1e-5) << "the new ped shaped at the slot's stage";
    frames(8); // the state file's next write is due within two seconds
    EXPECT_NE(data.read("state.ini").find("lucia.extra=6\r\n"), std::string::npos);
}

TEST_F(SaveSlotsTest, AWorldReloadBeforeTheReadIsKnownToBeAloneStillTakesTheLoad) {
    play();
    saves_ini("5.jason=0,0\r\n5.lucia=2,3\r\n");
    // Saved before the start, so the files exist but the plug-in doesn't see the write. Had it
    // seen it, the slot would hold Lucia's current 2,6 in place of the 2,3 written above.
    saves.save(5);
    start();
    frames(2);
    saves.load(5);
    // The reload comes first here, while the read may still turn out to be one of a listing; the
    // stages are taken once the quiet has passed.
    reload_lucia(kHigh);
    EXPECT_EQ(text(kMain, "Save"), "none loaded yet");

    after_a_quiet_moment();
    EXPECT_EQ(count_logged("save slot 5 loaded: Lucia vanilla 2 extra 3, Jason vanilla 0 extra 0"),
              1);
    EXPECT_EQ(text(kMain, "Save"), "slot 5");
    EXPECT_EQ(text(kMain, "Fat"), "Chubby 2");
}

TEST_F(SaveSlotsTest, ASaveReadWhileTheGameStartsIsLoadedWithTheFirstPed) {
    play();
    saves_ini("4.jason=3,1\r\n4.lucia=1,2\r\n");
    saves.save(4);
    load();
    saves.load(4); // before the host starts the plug-in
    // No frames can run before init, so this waits out the 750 ms by itself. The first ped then
    // counts as the world's reload.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    ASSERT_EQ(host.init(), 0);
    frames(2);
    EXPECT_EQ(count_logged(read_alone(4)), 1);
    EXPECT_EQ(count_logged("save slot 4 loaded: Lucia vanilla 1 extra 2, Jason vanilla 3 extra 1"),
              1);
    EXPECT_EQ(text(kMain, "Save"), "slot 4");
}

TEST_F(SaveSlotsTest, TheSaveMenuListingSeveralSlotsLoadsNothing) {
    play();
    // Both slots hold 0,0, so a listing mistaken for a load would show as Medium or lower and +0
    // in the levels below.
    saves_ini("3.lucia=0,0\r\n4.lucia=0,0\r\n");
    saves.save(3);
    saves.save(4);
    start();
    frames(2);
    saves.list({3, 4});
    after_a_quiet_moment();
    reload_lucia(kHigh);
    EXPECT_EQ(count_logged(containing(" read alone: ")), 0);
    EXPECT_EQ(count_logged(containing(" loaded: ")), 0);
    EXPECT_EQ(text(kMain, "Save"), "none loaded yet");
    EXPECT_EQ(text(kMain, "Levels"), "vanilla High, extra +6");

    saves.load(4);
    after_a_quiet_moment();
    reload_lucia(kHigh);
    EXPECT_EQ(text(kMain, "Save"), "slot 4") << "one of the listed slots loaded after all";
}

TEST_F(SaveSlotsTest, ASaveThatFirstReadsItsSlotIsNoLoad) {
    play();
    saves_ini("5.lucia=0,0\r\n");
    saves.save(5);
    start();
    frames(2);
    saves.load(5);
    after_a_quiet_moment();
    ASSERT_EQ(count_logged(read_alone(5)), 1);
    // The write takes back the load the read had announced and replaces the slot's 0,0 with the
    // current stages, so the reload further down finds nothing to load.
    saves.save(5); // within 5 seconds of the read
    frames(1);
    EXPECT_EQ(count_logged(written(5)), 1);
    EXPECT_EQ(data.read("saves.ini"), std::string(kSavesHeader) + "5.jason=1,2\r\n5.lucia=2,6\r\n");

    reload_lucia(kHigh);
    EXPECT_EQ(count_logged(containing(" loaded: ")), 0);
    EXPECT_EQ(text(kMain, "Levels"), "vanilla High, extra +6");
}

TEST_F(SaveSlotsTest, ASlotWrittenWhileALoadIsPendingGetsTheLoadedStages) {
    play();
    saves_ini("5.jason=0,1\r\n5.lucia=2,3\r\n");
    saves.save(5);
    start();
    frames(2);
    saves.load(5);
    after_a_quiet_moment();
    // Lucia still has her six stages at this point, but the slot has to wait for the pending load:
    // after the reload it gets slot 5's 2,3, not 2,6.
    saves.save(7);
    frames(1);
    EXPECT_EQ(count_logged(written(7)), 1);
    EXPECT_EQ(data.read("saves.ini"), std::string(kSavesHeader) + "5.jason=0,1\r\n5.lucia=2,3\r\n")
        << "not stored while the load is pending";

    reload_lucia(kHigh);
    EXPECT_EQ(text(kMain, "Save"), "slot 5");
    EXPECT_EQ(data.read("saves.ini"), std::string(kSavesHeader) + "5.jason=0,1\r\n" +
                                          "7.jason=0,1\r\n" + "5.lucia=2,3\r\n" +
                                          "7.lucia=2,3\r\n");
}

TEST_F(SaveSlotsTest, ASlotNeverStoredTakesTheAddedStagesAwayAndKeepsTheLevels) {
    play();
    // Gives slot 9 its files but no entry in saves.ini, as the plug-in isn't running yet. Such a
    // slot loads with no added stages, while the vanilla levels stay at Lucia's 2 and Jason's 1.
    saves.save(9);
    start();
    frames(2);
    saves.load(9);
    after_a_quiet_moment();
    reload_lucia(kHigh);
    EXPECT_EQ(count_logged("save slot 9 loaded: Lucia vanilla 2 extra 0, Jason vanilla 1 extra 0"),
              1);
    EXPECT_EQ(text(kMain, "Levels"), "vanilla High, extra +0");
    EXPECT_EQ(text(kMain, "Save"), "slot 9");
}

// saves.ini edited by hand: a slot's numbers are taken within the ranges
// state.ini keeps, and the game goes on.
TEST_F(SaveSlotsTest, AHandEditedSlotOutOfRangeLoadsWithinTheStateFilesRanges) {
    play();
    saves_ini("5.lucia=7,500\r\n5.jason=1,-40\r\n");
    saves.save(5);
    start();
    frames(2);
    saves.load(5);
    after_a_quiet_moment();
    reload_lucia(kHigh);
    // Each number is brought to the nearest end of its range: level 7 becomes 3, 500 added stages
    // become 13 and -40 become -3, while Jason's level 1 is kept.
    EXPECT_EQ(count_logged(containing(
                  "save slot 5 loaded: Lucia vanilla 3 extra 13, Jason vanilla 1 extra -3")),
              1);
    EXPECT_EQ(text(kMain, "Save"), "slot 5");
    frames(8); // the state file's next write is due within two seconds
    const std::string state = data.read("state.ini");
    // The line breaks on both sides make these match whole lines, not the start of a longer
    // number.
    EXPECT_NE(state.find("\r\njason.vanilla=1\r\njason.extra=-3\r\n"), std::string::npos) << state;
    EXPECT_NE(state.find("\r\nlucia.extra=13\r\n"), std::string::npos) << state;
}

TEST_F(SaveSlotsTest, OnlyOpensOfASlotsFilesCountAndOnlyTheMainFilesReads) {
    play();
    saves.save(12);
    // A slot's folder has four digits, SARC0012. This one with three has to exist so that the
    // opens below succeed and are passed over for their name, not for failing.
    std::filesystem::create_directory(saves.folder() / "SARC012");
    start();
    frames(2);

    EXPECT_TRUE(saves.read_file(L"SARC0012\\info"));
    EXPECT_TRUE(saves.write_file(L"SARC012\\0"));
    EXPECT_TRUE(saves.read_file(L"SARC012\\0"));
    EXPECT_FALSE(saves.read_file(L"SARC0013\\0")) << "a failed open";
    after_a_quiet_moment();
    EXPECT_EQ(count_logged(starting_with("save slot ")), 0);
    EXPECT_EQ(data.read("saves.ini"), "");

    // The info file counts when it is written though its read above did not: a read has to be of
    // the slot's main file.
    EXPECT_TRUE(saves.write_file(L"SARC0012\\info"));
    frames(1);
    EXPECT_EQ(count_logged(written(12)), 1);
    saves.load(12);
    after_a_quiet_moment();
    EXPECT_EQ(count_logged(read_alone(12)), 1);
}

TEST_F(SaveSlotsTest, UnloadWithAFileCallInsideTheSaveHookNeitherPinsNorLogs) {
    play();
    start();
    frames(2);
    // Made after the start, so that the open goes in through the hook and is still inside it when
    // the library is unloaded.
    standin::HeldFileOpen held((saves.folder() / "held").wstring());
    host.unload();
    EXPECT_EQ(GetModuleHandleW(L"Ampleform.asi"), nullptr) << "this copy was not pinned";
    EXPECT_EQ(count_logged(starting_with("unload: ")), 0);
    for (std::uintptr_t value : standin::create_file_imports())
        EXPECT_EQ(value, system_create_file());
    held.abandon(); // the hook it would return to is gone
}

TEST_F(SaveSlotsTest, ShutdownWithAFileCallInsideTheSaveHookKeepsThisCopyInMemory) {
    play();
    start();
    frames(2);
    {
        // The block sets the order: the shut-down finds the call inside the hook, and the call
        // returns at the closing brace, before the unload.
        standin::HeldFileOpen held((saves.folder() / "held").wstring());
        host.shutdown();
        EXPECT_EQ(
            count_logged("unload: a file call is still inside the save hook: this copy stays in "
                         "memory"),
            1);
        for (std::uintptr_t value : standin::create_file_imports())
            EXPECT_EQ(value, system_create_file());
    } // the held call returns through the hook, still mapped
    host.unload();
    // The unload no longer removes the library, since the shut-down chose to keep it; the test
    // before, with no shut-down of its own, ends with the module gone.
    EXPECT_NE(GetModuleHandleW(L"Ampleform.asi"), nullptr);
}

} // namespace
} // namespace ampleform::testing
