/*
 * Checks that a failed save of the stage state leaves the old file whole and the dirty flag set,
 * and that the next save then writes the state and clears the flag.
 */
#include "core/state_store.h"
#include "persist/state_file.h"
#include "support/full_disk.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

namespace ampleform {
namespace {

TEST(StateStore, AStateThatDoesNotReachTheDiskStaysMarkedForTheNextWrite) {
    const testing::TempFolder folder;
    folder.write("state.ini", "lucia.extra=2\r\n");
    StageModel stages;
    stages.records[Character::lucia].extra.store(5);
    stages.dirty.store(true);
    {
        // Lives only to the end of this block, so the second save meets a working disk.
        const testing::FullDisk disk(10);
        save_stage_state(stages, folder.data_folder());
    }
    EXPECT_TRUE(stages.dirty);
    EXPECT_EQ(folder.read("state.ini"), "lucia.extra=2\r\n");

    save_stage_state(stages, folder.data_folder());
    EXPECT_FALSE(stages.dirty);
    StoredState written;
    read_state_file(folder.data_folder(), written);
    EXPECT_EQ(written.characters[Character::lucia].extra, 5);
}

} // namespace
} // namespace ampleform
