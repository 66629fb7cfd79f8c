/*
 * Drives SaveSlotTracker with made-up slot reads, slot writes and ped changes, and checks the
 * levels, the log and saves.ini that result. A slot read with no other slot's read near it becomes
 * a pending load, and the next new played ped applies it by bringing the stored levels into the
 * StageModel. A write keeps the current levels for its slot, at once or, while a load is pending,
 * when that load is applied, dropped or ended. Events are judged by their times in milliseconds,
 * while log limits and retries go by a separate clock in seconds.
 */
#include "core/state_store.h"
#include "persist/save_slot_tracker.h"
#include "persist/state_file.h"
#include "support/full_disk.h"
#include "support/recording_host.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <initializer_list>
#include <string>
#include <vector>

namespace ampleform {
namespace {

// The tests compare whole files, which also fixes the order of the entries: Jason before Lucia,
// and by slot number within each, so 5.jason, 12.jason, 5.lucia, 12.lucia.
constexpr const char* kHeaderLine =
    "# Ampleform per save slot (SARC number): <slot>.<who>=<vanilla level>,<added stages>\r\n";

SaveEvent read_at(std::int32_t slot, std::uint64_t ms) {
    return {true, slot, ms};
}
SaveEvent write_at(std::int32_t slot, std::uint64_t ms) {
    return {false, slot, ms};
}

std::string read_alone(int slot) {
    return "save slot " + std::to_string(slot) + " read alone: a load if the world reloads";
}
std::string written(int slot) {
    return "save slot " + std::to_string(slot) + " written: stages kept with it";
}
// Matches the load line of any slot, so a false result means that no load was applied at all.
const testing::LineMatch kLoadLine = testing::containing(" loaded: ");

// Jason at Medium with no extra stages, Lucia at High with four; saves.ini
// keeps slot 5 (Jason Low +2, Lucia Max +1) unless a test writes another.
class SaveSlotTrackerTest : public ::testing::Test {
  protected:
    SaveSlotTrackerTest() {
        set(Character::jason, 1, 0);
        set(Character::lucia, 2, 4);
        folder.write("saves.ini", std::string(kHeaderLine) + "5.jason=0,2\r\n5.lucia=3,1\r\n");
        // The tracker works from what it read here, so a test that writes another saves.ini must
        // call read_file again.
        tracker.read_file();
    }

    void set(Character character, int vanilla, int extra) {
        stages.records[character].vanilla.store(vanilla);
        stages.records[character].extra.store(extra);
    }
    void expect_levels(Character character, int vanilla, int extra) {
        EXPECT_EQ(stages.records[character].vanilla, vanilla) << character_name(character);
        EXPECT_EQ(stages.records[character].extra, extra) << character_name(character);
    }

    // Hands over the events of one step. The clock is in seconds and independent of now_ms; tests
    // that look at neither retries nor repeated log lines leave it at 0.
    void step(std::initializer_list<SaveEvent> events, std::uint64_t now_ms, double clock = 0) {
        const std::vector<SaveEvent> list(events);
        tracker.step(list, now_ms, clock);
    }

    // A lone read of the slot at the time, settled by a step 800 ms later.
    void lone_read(std::int32_t slot, std::uint64_t ms) { step({read_at(slot, ms)}, ms + 800); }

    std::string saves_file() const { return folder.read("saves.ini"); }

    testing::RecordingHost host;
    testing::TempFolder folder;
    // Members are built in the order they are declared: this needs folder, and the tracker's
    // initializer needs stages and this, so none of them may move below its user.
    const std::string data_folder = folder.data_folder();
    StageModel stages;
    SaveSlotTracker tracker{stages, data_folder};
};

TEST_F(SaveSlotTrackerTest, LoneReadThenANewPedBringsTheSlotsStagesBack) {
    tracker.note_new_played_ped(100); // the ped of the session before
    // The logged stages and the step-down flags are set for both characters so that the checks
    // below can see the load clear them.
    stages.last_logged_stage = {{6, 7}};
    stages.staged_step_down[Character::jason].store(true);
    stages.staged_step_down[Character::lucia].store(true);

    lone_read(5, 1000);
    EXPECT_TRUE(host.logged(read_alone(5)));
    EXPECT_EQ(tracker.shown_slot(), -1) << "nothing is applied before the world reloads";
    expect_levels(Character::lucia, 2, 4);

    tracker.note_new_played_ped(60000);
    EXPECT_TRUE(
        host.logged("save slot 5 loaded: Lucia vanilla 3 extra 1, Jason vanilla 0 extra 2"));
    expect_levels(Character::jason, 0, 2);
    expect_levels(Character::lucia, 3, 1);
    EXPECT_EQ(tracker.shown_slot(), 5);
    EXPECT_TRUE(stages.dirty);
    EXPECT_FALSE(stages.last_logged_stage[Character::jason]) << "the next stage is logged again";
    EXPECT_FALSE(stages.last_logged_stage[Character::lucia]);
    EXPECT_FALSE(stages.staged_step_down[Character::jason]);
    EXPECT_FALSE(stages.staged_step_down[Character::lucia]);
    EXPECT_TRUE(tracker.take_slot_loaded());
    EXPECT_FALSE(tracker.take_slot_loaded()) << "told once";

    set(Character::lucia, 2, 9);
    // A second ped change must not put the slot's stored 1 back over the 9 set since the load.
    tracker.note_new_played_ped(61000);
    EXPECT_EQ(stages.records[Character::lucia].extra, 9) << "the load was used up";
}

struct ReloadCase {
    std::uint64_t ped_change_ms; // the read was at 1000
    // True leaves out the ped before the read, so the change after it is the first ped the tracker
    // hears of.
    bool first_ped;
    bool applied;
};

class LoadWindow : public SaveSlotTrackerTest, public ::testing::WithParamInterface<ReloadCase> {};

TEST_P(LoadWindow, TheWorldMustReloadWithin120SecondsUnlessItIsTheFirstPed) {
    if (!GetParam().first_ped)
        tracker.note_new_played_ped(100);
    lone_read(5, 1000);
    // No step runs between the read and this call, so the age of the load has to be checked here
    // and not only in step.
    tracker.note_new_played_ped(GetParam().ped_change_ms);
    EXPECT_EQ(host.logged(kLoadLine), GetParam().applied);
    EXPECT_EQ(tracker.shown_slot(), GetParam().applied ? 5 : -1);
    EXPECT_EQ(stages.records[Character::lucia].extra, GetParam().applied ? 1 : 4);
    EXPECT_EQ(tracker.take_slot_loaded(), GetParam().applied);
}

// The read was at 1000, so a change at 120999 is 119999 ms later and still applies the load, while
// 121000 is exactly 120 seconds later and does not. For the first ped the same 121000, and even
// 500000, is accepted.
INSTANTIATE_TEST_SUITE_P(
    Times, LoadWindow,
    ::testing::Values(ReloadCase{1800, false, true}, ReloadCase{120999, false, true},
                      ReloadCase{121000, false, false}, ReloadCase{500000, false, false},
                      ReloadCase{121000, true, true}, ReloadCase{500000, true, true}));

struct EarlyReloadCase {
    std::uint64_t ped_change_ms;
    bool applied;
};

class WorldReloadedBeforeTheReadSettled : public SaveSlotTrackerTest,
                                          public ::testing::WithParamInterface<EarlyReloadCase> {};

// The world may come up before the read is known to be alone: the load is
// then applied as soon as it is, when the reload came at or after the read.
TEST_P(WorldReloadedBeforeTheReadSettled, IsTakenForTheLoadWhenItCameAfterTheRead) {
    tracker.note_new_played_ped(100);
    // Two reads of the same slot still count as that slot read alone. The quiet time runs from the
    // later one at 1500, so 1600 is too early, and the step at 2251, 751 ms on, settles them.
    step({read_at(5, 1000), read_at(5, 1500)}, 1600);
    EXPECT_FALSE(host.logged(read_alone(5))) << "within 750 ms of the latest read";
    tracker.note_new_played_ped(GetParam().ped_change_ms);
    EXPECT_FALSE(host.logged(kLoadLine));

    step({}, 2251);
    EXPECT_TRUE(host.logged(read_alone(5)));
    EXPECT_EQ(host.logged(kLoadLine), GetParam().applied);
    EXPECT_EQ(tracker.shown_slot(), GetParam().applied ? 5 : -1);
}

// The reload is measured against the latest read, at 1500. A change at 1499 or 1200 comes after
// the first read but before the latest, and is not taken for the load.
INSTANTIATE_TEST_SUITE_P(Times, WorldReloadedBeforeTheReadSettled,
                         ::testing::Values(EarlyReloadCase{1500, true}, EarlyReloadCase{1600, true},
                                           EarlyReloadCase{1499, false},
                                           EarlyReloadCase{1200, false}));

TEST_F(SaveSlotTrackerTest, ReadsSettleOnlyAfterAQuietMoment) {
    step({read_at(5, 1000)}, 1750);
    EXPECT_TRUE(host.log.empty()) << "750 ms is not more than 750 ms";
    step({}, 1751);
    EXPECT_EQ(host.log, std::vector<std::string>{read_alone(5)});
}

struct BurstCase {
    std::uint64_t second_read_ms; // the first was at 1000
    // Empty when the two reads count as one listing, in which case the ped change must apply
    // nothing either.
    std::vector<std::string> lines;
};

class ReadsOfTwoSlots : public SaveSlotTrackerTest,
                        public ::testing::WithParamInterface<BurstCase> {};

TEST_P(ReadsOfTwoSlots, AreAListingWithin750MsAndTwoLoneReadsApart) {
    tracker.note_new_played_ped(100);
    step({read_at(3, 1000), read_at(4, GetParam().second_read_ms)}, 5000);
    EXPECT_EQ(host.log, GetParam().lines);
    tracker.note_new_played_ped(5000);
    EXPECT_EQ(host.logged(kLoadLine), !GetParam().lines.empty());
}

// At 750 ms apart the reads still form one burst that names two slots, so neither is a load. At
// 751 ms the first read settles before the second arrives, and the second has settled by the step
// at 5000.
INSTANTIATE_TEST_SUITE_P(Times, ReadsOfTwoSlots,
                         ::testing::Values(BurstCase{1000, {}}, BurstCase{1750, {}},
                                           BurstCase{1751, {read_alone(3), read_alone(4)}}));

TEST_F(SaveSlotTrackerTest, ListingSeveralSlotsLoadsNothing) {
    tracker.note_new_played_ped(100);
    step({read_at(3, 1000), read_at(4, 1010), read_at(5, 1020), read_at(6, 1030)}, 3000);
    // Another step without events shows that the burst was given up and does not settle later.
    step({}, 4000);
    tracker.note_new_played_ped(4000);
    EXPECT_TRUE(host.log.empty());
    EXPECT_EQ(tracker.shown_slot(), -1);
    expect_levels(Character::lucia, 2, 4);
}

TEST_F(SaveSlotTrackerTest, AWriteTakesItsSlotOutOfTheReadsBeforeThem) {
    tracker.note_new_played_ped(100);
    // Slot 4's write takes its read at 1100 out of the burst, which leaves slot 3 alone. The write
    // is logged first because the read settles only after the events have been gone through.
    step({read_at(3, 1000), read_at(4, 1100), write_at(4, 1200)}, 3000);
    EXPECT_EQ(host.log, (std::vector<std::string>{written(4), read_alone(3)}))
        << "slot 4's read was its save's own; slot 3 was read alone";

    // The write takes away the only read, so nothing is left to settle although almost five
    // seconds pass.
    step({read_at(6, 4000), write_at(6, 4100)}, 9000);
    EXPECT_FALSE(host.logged(read_alone(6)));
}

TEST_F(SaveSlotTrackerTest, AWriteStoresBothCharactersForItsSlot) {
    step({write_at(12, 1000)}, 1000);
    EXPECT_EQ(host.log, std::vector<std::string>{written(12)});
    // No load is pending, so the write reaches the file within the same step, with the levels in
    // force.
    EXPECT_EQ(saves_file(), std::string(kHeaderLine) + "5.jason=0,2\r\n" + "12.jason=1,0\r\n" +
                                "5.lucia=3,1\r\n" + "12.lucia=2,4\r\n");

    set(Character::lucia, 3, 7);
    step({write_at(5, 9000)}, 9000, 10.0);
    EXPECT_EQ(saves_file(), std::string(kHeaderLine) + "5.jason=1,0\r\n" + "12.jason=1,0\r\n" +
                                "5.lucia=3,7\r\n" + "12.lucia=2,4\r\n")
        << "an older entry is replaced";
}

struct SaveAfterReadCase {
    std::uint64_t write_ms; // the lone read was at 1000
    bool load_ended;
};

class WriteToTheReadSlot : public SaveSlotTrackerTest,
                           public ::testing::WithParamInterface<SaveAfterReadCase> {};

// A save may read its slot's main file first: a write within 5 seconds shows
// that the read was the save's.
TEST_P(WriteToTheReadSlot, Within5SecondsEndsTheLoad) {
    tracker.note_new_played_ped(100);
    lone_read(5, 1000);
    // By now the read has settled in a step at 1800. For the case at 1100 both the event and
    // now_ms go back before that, so it is the distance between the write and the read that
    // decides, not the order of the steps.
    step({write_at(5, GetParam().write_ms)}, GetParam().write_ms);
    const std::string stored_now = std::string(kHeaderLine) + "5.jason=1,0\r\n5.lucia=2,4\r\n";
    // Ending the load stores the current levels over the slot's entry. If the load goes on, the
    // entry must still be the old one, since the write waits.
    EXPECT_EQ(saves_file() == stored_now, GetParam().load_ended);

    tracker.note_new_played_ped(GetParam().write_ms + 100);
    EXPECT_EQ(host.logged(kLoadLine), !GetParam().load_ended);
    if (GetParam().load_ended) {
        expect_levels(Character::lucia, 2, 4);
        EXPECT_EQ(tracker.shown_slot(), -1);
    } else {
        expect_levels(Character::lucia, 3, 1);
        EXPECT_EQ(saves_file(), std::string(kHeaderLine) + "5.jason=0,2\r\n5.lucia=3,1\r\n")
            << "stored once the load was applied, with what it brought";
    }
}

// The limit is 5000 ms from the read at 1000: a write at 5999 is 4999 ms later and ends the load,
// one at 6000 leaves it pending.
INSTANTIATE_TEST_SUITE_P(Times, WriteToTheReadSlot,
                         ::testing::Values(SaveAfterReadCase{1100, true},
                                           SaveAfterReadCase{5999, true},
                                           SaveAfterReadCase{6000, false}));

TEST_F(SaveSlotTrackerTest, AWriteWhileALoadIsPendingIsStoredWhenTheLoadIsApplied) {
    tracker.note_new_played_ped(100);
    lone_read(5, 1000);
    step({write_at(7, 2000)}, 2000);
    EXPECT_TRUE(host.logged(written(7)));
    EXPECT_EQ(saves_file().find("7.jason"), std::string::npos) << "not while the load waits";

    tracker.note_new_played_ped(3000);
    // Slot 7 gets the levels that slot 5's load brought, 0,2 and 3,1, and not the 1,0 and 2,4 in
    // force when the write was seen.
    EXPECT_EQ(saves_file(), std::string(kHeaderLine) + "5.jason=0,2\r\n7.jason=0,2\r\n" +
                                "5.lucia=3,1\r\n7.lucia=3,1\r\n");
}

struct DropCase {
    bool ped_seen;
    std::uint64_t now_ms; // the lone read was at 1000
    bool dropped;
};

class PendingLoad : public SaveSlotTrackerTest, public ::testing::WithParamInterface<DropCase> {};

TEST_P(PendingLoad, IsDroppedAfter120SecondsOnceAPedWasSeenAndStoresItsWrites) {
    if (GetParam().ped_seen)
        tracker.note_new_played_ped(100);
    lone_read(5, 1000);
    step({write_at(7, 2000)}, 2000);
    step({}, GetParam().now_ms);
    // Finding 2,4 for slot 7 shows both that the load is gone and that it changed nothing: the
    // waiting write was stored with the levels in force.
    EXPECT_EQ(saves_file().find("7.lucia=2,4\r\n") != std::string::npos, GetParam().dropped);
}

// Counted from the read at 1000, 121000 is the first time that drops the load. With no ped seen
// yet, the load is still waiting at 500000.
INSTANTIATE_TEST_SUITE_P(Times, PendingLoad,
                         ::testing::Values(DropCase{true, 120999, false},
                                           DropCase{true, 121000, true},
                                           DropCase{false, 500000, false}));

TEST_F(SaveSlotTrackerTest, AReadLongAfterTheLastOneSettlesItBeforeTheNextEvent) {
    tracker.note_new_played_ped(100);
    // The write at 2000 comes 1000 ms after slot 5's read, more than the 750 ms of quiet, so that
    // read settles first and the write falls into its pending load. Slot 8's read is only 100 ms
    // old at the end of the step and stays open.
    step({read_at(5, 1000), write_at(6, 2000), read_at(8, 2100)}, 2200);
    EXPECT_EQ(host.log, (std::vector<std::string>{read_alone(5), written(6)}));
    EXPECT_EQ(saves_file().find("6.jason"), std::string::npos) << "written during the load";

    step({}, 3000);
    EXPECT_TRUE(host.logged(read_alone(8))) << "a later lone read takes the load's place";
    tracker.note_new_played_ped(3100);
    EXPECT_TRUE(
        host.logged("save slot 8 loaded: Lucia vanilla 2 extra 0, Jason vanilla 1 extra 0"));
    // Slot 6's write outlived the change from slot 5's load to slot 8's. It is stored with what
    // slot 8 left behind, extra 0 for a slot that is not stored, hence 2,0 and not 2,4.
    EXPECT_NE(saves_file().find("6.lucia=2,0\r\n"), std::string::npos);
}

TEST_F(SaveSlotTrackerTest, ASlotNotStoredTakesTheExtraStagesAwayAndKeepsTheLevels) {
    tracker.note_new_played_ped(100);
    set(Character::jason, 3, -2);
    // Slot 40 has no entry in saves.ini. Extra stages below zero are taken away too, so Jason goes
    // from 3,-2 to 3,0.
    lone_read(40, 1000);
    tracker.note_new_played_ped(2000);
    EXPECT_TRUE(
        host.logged("save slot 40 loaded: Lucia vanilla 2 extra 0, Jason vanilla 3 extra 0"));
    expect_levels(Character::jason, 3, 0);
    expect_levels(Character::lucia, 2, 0);
    EXPECT_EQ(tracker.shown_slot(), 40);
}

TEST_F(SaveSlotTrackerTest, AStoredLevelBelowZeroKeepsTheLevelKnownNow) {
    folder.write("saves.ini", "9.jason=-1,3\r\n9.lucia=-1,-2\r\n");
    tracker.read_file();
    tracker.note_new_played_ped(100);
    lone_read(9, 1000);
    tracker.note_new_played_ped(2000);
    // Only the level has a value that means keep: Jason stays at 1 and Lucia at 2, while the
    // extras 3 and -2 are both taken as stored.
    expect_levels(Character::jason, 1, 3);
    expect_levels(Character::lucia, 2, -2);
}

// saves.ini edited by hand: a slot's numbers are taken within the ranges the
// state file keeps (level -1..3, where below 0 keeps the level known now, and
// extra -3..13); a line that does not parse leaves the slot unstored.
TEST_F(SaveSlotTrackerTest, AHandEditedSlotIsTakenWithinTheStateFilesRanges) {
    struct EditedSlot {
        const char* line;
        int vanilla, extra;
    };
    // A number that parses is brought into range: 7,500 gives 3,13, and -40,-40 keeps level 2 with
    // extra -3. A leading space and plus sign are accepted. 99999999999 does not fit 32 bits and
    // counts as not parsed, so the slot is unstored: level 2 stays and the extra becomes 0.
    const EditedSlot cases[] = {
        {"7,500", 3, 13}, {"-40,-40", 2, -3}, {"-2147483648,2147483647", 2, 13}, {" +9,-4", 3, -3},
        {"3,13", 3, 13},  {"-1,-3", 2, -3},   {"99999999999,1", 2, 0},           {"abc,def", 2, 0},
        {"2,x", 2, 0},    {"", 2, 0},
    };
    // The same tracker serves all the cases, so each round sets both characters again and reads
    // the file anew.
    for (const EditedSlot& c : cases) {
        SCOPED_TRACE(c.line);
        set(Character::lucia, 2, 4);
        set(Character::jason, 1, 0);
        // Jason's line is valid in each round, which shows that a bad line for Lucia does not cost
        // him his entry: he still gets 1,-3.
        folder.write("saves.ini", std::string("5.lucia=") + c.line + "\r\n5.jason=1,-40\r\n");
        tracker.read_file();
        tracker.note_new_played_ped(100);
        lone_read(5, 1000);
        tracker.note_new_played_ped(2000);
        expect_levels(Character::lucia, c.vanilla, c.extra);
        expect_levels(Character::jason, 1, -3);
        // Also the corners of the ranges, such as level 3 with extra 13 or with extra -3, must
        // give a stage that exists.
        for (Character character : kCharacters) {
            EXPECT_GE(stages.stage_of(character), 0);
            EXPECT_LE(stages.stage_of(character), kMaxStage);
        }

        save_stage_state(stages, data_folder);
        StoredState written;
        read_state_file(data_folder, written);
        // Saving, reading and formatting once more must give the same text; a value outside the
        // file's ranges would be changed on the way back and show up here.
        EXPECT_EQ(state_file_text(written), folder.read("state.ini")) << "read back unclamped";
    }
}

TEST_F(SaveSlotTrackerTest, EndingAPendingLoadStoresTheSlotsWrittenMeanwhile) {
    lone_read(5, 1000);
    step({write_at(7, 2000), write_at(8, 2100)}, 2200);
    // Both waiting writes are stored with the levels in force, and the ped change below finds no
    // load to apply.
    tracker.end_load();
    EXPECT_EQ(saves_file(), std::string(kHeaderLine) + "5.jason=0,2\r\n7.jason=1,0\r\n" +
                                "8.jason=1,0\r\n5.lucia=3,1\r\n7.lucia=2,4\r\n8.lucia=2,4\r\n");
    tracker.note_new_played_ped(3000);
    EXPECT_FALSE(host.logged(kLoadLine));
}

TEST_F(SaveSlotTrackerTest, ASlotsWriteIsLoggedOnceIn5SecondsOnTheClock) {
    step({write_at(3, 1000), write_at(3, 1001)}, 1001, 1.0);
    step({write_at(3, 2000)}, 2000, 5.9);
    step({write_at(3, 3000)}, 3000, 10.8);
    step({write_at(3, 4000)}, 4000, 15.8);
    // The limit counts from the slot's latest write, logged or not. The writes at 5.9 and 10.8
    // each come 4.9 seconds after the one before and stay silent, and 15.8 comes 5 seconds after
    // and is logged. Counted from the last logged line, 10.8 would be logged as well.
    EXPECT_EQ(host.log, (std::vector<std::string>{written(3), written(3)}))
        << "every write moves the limit on";

    host.log.clear();
    // Only repeats of the slot written last are held back, so slot 4 is logged twice on the same
    // clock because slot 3 came between.
    step({write_at(4, 5000), write_at(3, 5001), write_at(4, 5002)}, 5002, 16.0);
    EXPECT_EQ(host.log, (std::vector<std::string>{written(4), written(3), written(4)}))
        << "another slot's write in between";
}

TEST_F(SaveSlotTrackerTest, AWriteThatCannotReachTheFileIsLoggedAndKept) {
    std::filesystem::remove(folder.path() / "saves.ini");
    // A folder with the file's name makes the write fail.
    std::filesystem::create_directory(folder.path() / "saves.ini");
    step({write_at(2, 1000)}, 1000);
    EXPECT_EQ(host.log, std::vector<std::string>{written(2)});

    std::filesystem::remove(folder.path() / "saves.ini");
    // The clock still stands at 0, so it is the new write and not a timed retry that reaches the
    // file. It puts out slot 2, whose own write failed, and slot 5, read at the start, along with
    // slot 3.
    step({write_at(3, 2000)}, 2000);
    EXPECT_EQ(saves_file(), std::string(kHeaderLine) + "2.jason=1,0\r\n3.jason=1,0\r\n" +
                                "5.jason=0,2\r\n2.lucia=2,4\r\n3.lucia=2,4\r\n5.lucia=3,1\r\n");
}

// The slots stay unsaved until a write gets through: the steps try again
// every 2 seconds on the clock, and the teardown once more.
TEST_F(SaveSlotTrackerTest, AFileNotWrittenIsTriedAgainEveryTwoSecondsAndAtTheEnd) {
    const std::string kept = saves_file();
    const std::string with_slot_2 = std::string(kHeaderLine) + "2.jason=1,0\r\n5.jason=0,2\r\n" +
                                    "2.lucia=2,4\r\n5.lucia=3,1\r\n";
    {
        // Leaves room for one byte less than the new text needs, so the write fails near its end
        // and the old file must still be whole.
        const testing::FullDisk disk(with_slot_2.size() - 1);
        step({write_at(2, 1000)}, 1000, 10.0);
        EXPECT_EQ(saves_file(), kept);
        step({}, 2000, 11.9);
    }
    // The disk has room again, so at 11.9 only the wait since the failed try at 10.0 holds the
    // write back.
    step({}, 3000, 11.9);
    EXPECT_EQ(saves_file(), kept) << "not before 2 seconds";
    step({}, 4000, 12.0);
    EXPECT_EQ(saves_file(), with_slot_2);

    std::filesystem::remove(folder.path() / "saves.ini");
    std::filesystem::create_directory(folder.path() / "saves.ini");
    step({write_at(3, 5000)}, 5000, 13.0);
    std::filesystem::remove(folder.path() / "saves.ini");
    // No step has run since the failed write, so slot 3 can only have reached the file through
    // this call.
    tracker.write_if_unsaved();
    EXPECT_NE(saves_file().find("3.lucia=2,4\r\n"), std::string::npos);
    // With the file removed, the second call or the step long past the two seconds would create it
    // again if the slots still counted as unsaved.
    std::filesystem::remove(folder.path() / "saves.ini");
    tracker.write_if_unsaved();
    step({}, 9000, 20.0);
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "saves.ini")) << "written, so left alone";
}

} // namespace
} // namespace ampleform
