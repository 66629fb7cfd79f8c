/*
 * Sends text through the log helpers and reads back what a RecordingHost alive during the calls
 * has recorded.
 */
#include "support/recording_host.h"

#include <gtest/gtest.h>
#include <string>

namespace ampleform {
namespace {

TEST(LogHelpers, LongLinesAreCutToTheHostsLimits) {
    testing::RecordingHost host;
    const std::string long_text(600, 'x');
    log_message("%s", long_text.c_str());
    notice_message("%s", std::string(300, 'y').c_str());
    // An overlong text is shortened, not split: 600 characters leave one entry of 511, and 300
    // leave one notice of 255.
    ASSERT_EQ(host.log.size(), 1u);
    EXPECT_EQ(host.log[0], std::string(511, 'x'));
    ASSERT_EQ(host.notices.size(), 1u);
    EXPECT_EQ(host.notices[0], std::string(255, 'y'));
}

TEST(LogHelpers, FormatWithPrintfRules) {
    testing::RecordingHost host;
    log_message("bound to game image %llX", 0x140000000ull);
    log_message("switched off in %lu ms", 12ul);
    EXPECT_EQ(host.log.at(0), "bound to game image 140000000");
    EXPECT_EQ(host.log.at(1), "switched off in 12 ms");
}

TEST(LogHelpers, TextWithoutAHostTableIsDropped) {
    { testing::RecordingHost host; }
    // The first host is gone and the next not yet made, so text held back for a later host would
    // show up below.
    log_message("dropped %d", 1);
    notice_message("dropped %d", 2);
    testing::RecordingHost later;
    EXPECT_TRUE(later.log.empty());
    EXPECT_TRUE(later.notices.empty());
}

} // namespace
} // namespace ampleform
