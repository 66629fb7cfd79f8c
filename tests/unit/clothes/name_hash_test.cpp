/*
 * Pins name_hash to known values, so that a change to the hash, its case folding or the joining of
 * prefix and name shows up here.
 */
#include "clothes/name_hash.h"

#include <gtest/gtest.h>

namespace ampleform {
namespace {

TEST(NameHash, IsOneAtATimeOverLowerCase) {
    EXPECT_EQ(name_hash(""), 0u);
    EXPECT_EQ(name_hash("a"), 0xCA2E9442u);
    EXPECT_EQ(name_hash("tshirts"), 0xB7174333u);
    EXPECT_EQ(name_hash("SKEL_ROOT"), 0x6686685Cu);
    EXPECT_EQ(name_hash("GM_L01_C_Pelvis_LB"), 0x29C4ED06u);
    EXPECT_EQ(name_hash("gm_l01_c_pelvis_lb"), 0x29C4ED06u);
}

TEST(NameHash, OfAPrefixAndANameIsTheHashOfBoth) {
    EXPECT_EQ(name_hash("alt", "tshirts"), 0x2530336Du);
    EXPECT_EQ(name_hash("proxy", "tshirts"), 0x1D36A415u);
    EXPECT_EQ(name_hash("Alt", "Jackets"), name_hash("altjackets"));
    // Checked while compiling, so both forms have to stay usable in constant expressions.
    static_assert(name_hash("proxy", "bras") == name_hash("proxybras"));
}

} // namespace
} // namespace ampleform
