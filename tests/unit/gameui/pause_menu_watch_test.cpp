/*
 * Drives a PauseMenuWatch with the row count, the clock and the weight entries passed in, so no
 * real time has to pass. A changed row count starts a five-second wait that reports once, and
 * filled weight entries are logged once each in the order they were taken. RecordingHost collects
 * the log lines to compare.
 */
#include "gameui/pause_menu_watch.h"
#include "support/recording_host.h"

#include <gtest/gtest.h>

namespace ampleform {
namespace {

TEST(PauseMenuWatch, GivesTheRowsBackFiveSecondsAfterTheLastWasNamed) {
    const testing::RecordingHost host;
    PauseMenuWatch watch;
    EXPECT_FALSE(watch.rows_due_back(0, 0.0)) << "no row named yet";
    EXPECT_FALSE(watch.rows_due_back(0, 60.0));
    EXPECT_FALSE(watch.rows_due_back(3, 61.0));
    EXPECT_FALSE(watch.rows_due_back(3, 65.75));
    EXPECT_FALSE(watch.rows_due_back(4, 65.75)) << "another row: five seconds from here";
    EXPECT_FALSE(watch.rows_due_back(4, 70.5));
    // The count last changed at 65.75, so 65.75 + 5 = 70.75 is the first due moment; 70.5 was
    // still early.
    EXPECT_TRUE(watch.rows_due_back(4, 70.75));
    EXPECT_FALSE(watch.rows_due_back(4, 71.0)) << "once";
    EXPECT_FALSE(watch.rows_due_back(4, 200.0));
    EXPECT_EQ(host.log,
              (std::vector<std::string>{"pause menu: Body Fat shows the stage (3 rows so far)",
                                        "pause menu: Body Fat shows the stage (4 rows so far)"}));
}

TEST(PauseMenuWatch, LogsEachWeightEntryOnceInOrder) {
    const testing::RecordingHost host;
    WeightEntries entries;
    PauseMenuWatch watch;
    WeightEntry* first = entries.take(150, 225);
    WeightEntry* second = entries.take(150, 150);
    // Filled out of order: the second entry must wait for the first, so that the log keeps the
    // order of taking.
    entries.filled(second);
    watch.log_weight_entries(entries);
    EXPECT_TRUE(host.log.empty()) << "the first isn't filled yet";
    entries.filled(first);
    watch.log_weight_entries(entries);
    watch.log_weight_entries(entries);
    ASSERT_EQ(host.log.size(), 2u);
    EXPECT_TRUE(host.log[0].starts_with("the page's weight: 150 lb shown as 225 ("));
    EXPECT_TRUE(host.log[1].starts_with("the page's weight: 150 lb shown as 150 ("));
}

} // namespace
} // namespace ampleform
