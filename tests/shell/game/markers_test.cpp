/*
 * Round-trips an address through a process environment variable with publish_marker and
 * find_marker, then gives find_marker text that has to read as zero. The variable is shared by the
 * whole process, so the fixture's destructor deletes it after each test and no value reaches the
 * next one.
 */
#include "game/code_patcher.h"

#include <gtest/gtest.h>
#include <string>
#include <windows.h>

namespace ampleform {
namespace {

constexpr const char* kVariable = "AMPLEFORM_MARKER_TEST";

std::string variable_value() {
    char value[64] = {};
    GetEnvironmentVariableA(kVariable, value, sizeof value);
    return value;
}

class Marker : public ::testing::Test {
  protected:
    ~Marker() override { SetEnvironmentVariableA(kVariable, nullptr); }
};

TEST_F(Marker, IsPublishedAsLowercaseHexadecimalAndFoundAgain) {
    publish_marker(kVariable, 0x7FFA12BC0040);
    EXPECT_EQ(variable_value(), "7ffa12bc0040");
    EXPECT_EQ(find_marker(kVariable), 0x7FFA12BC0040u);
}

TEST_F(Marker, ThatIsMissingReadsAsZero) {
    EXPECT_EQ(find_marker(kVariable), 0u);
}

class MarkerValue : public Marker, public ::testing::WithParamInterface<const char*> {};

TEST_P(MarkerValue, ThatIsNoAddressReadsAsZero) {
    SetEnvironmentVariableA(kVariable, GetParam());
    EXPECT_EQ(find_marker(kVariable), 0u);
}

// The last value is 1 followed by 16 zeros, 2 to the power of 64, which is one more than 64 bits
// hold.
INSTANTIATE_TEST_SUITE_P(Garbage, MarkerValue,
                         ::testing::Values("", "zz", "12zz", " 1000", "-1000", "0x1000",
                                           "10000000000000000"));

TEST_F(Marker, IsReadUpTo39Characters) {
    const std::string address = "7ffa12bc0040";
    // The address has 12 digits, so 27 zeros make 39 characters and 28 make 40.
    SetEnvironmentVariableA(kVariable, (std::string(39 - address.size(), '0') + address).c_str());
    EXPECT_EQ(find_marker(kVariable), 0x7FFA12BC0040u);
    SetEnvironmentVariableA(kVariable, (std::string(40 - address.size(), '0') + address).c_str());
    EXPECT_EQ(find_marker(kVariable), 0u);
}

} // namespace
} // namespace ampleform
