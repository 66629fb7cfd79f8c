#include "clothes/garment_key.h"
#include "clothes/garment_settings.h"

#include <gtest/gtest.h>
#include <string_view>

namespace ampleform {
namespace {

struct NameCase {
    std::string_view model;
    std::string_view key;
    std::string_view type;
};

// Model names as the game's records carry them.
constexpr NameCase kNames[] = {
    {"abc_fb1_tshirt05_v2", "abc_fb1_tshirt05", "abc"},
    {"p_lucia_tshirt_fb1_005_v2", "p_lucia_tshirt_fb1_005", "tshirt"},
    {"p_lucia_jacket_fb1_003_a.yft", "p_lucia_jacket_fb1_003", "jacket"},
    {"tshirt_fa1_001", "tshirt_fa1_001", "tshirt"},
    {"x_y_dress_fb2_003", "x_y_dress_fb2_003", "dress"},
    {"hoodie_mb1_002.#dr", "hoodie_mb1_002", "hoodie"},
    {"lingerie_fb3_a2b.x", "lingerie_fb3_a2b", "lingerie"},
    {"jeans_fB1_2_v3", "jeans_fB1_2", "jeans"},
    // Only "f" or "m" in lower case open a body code.
    {"jeans_Fb1_2_v3", "jeans_Fb1_2_v3", "Fb1"},
    // The run after the code may be empty: the key ends with the code's "_".
    {"skirt_mc2_.yft", "skirt_mc2_", "skirt"},
    // A code needs something after it.
    {"top_fb1_", "top_fb1_", "top"},
    {"cap.yft", "cap", "cap"},
    {"coat", "coat", "coat"},
    {"a_b", "a_b", "a_b"},
    // The "_" before the last one is the first character: the whole key.
    {"_fb1_x", "_fb1_x", "_fb1_x"},
    {"", "", ""},
};

TEST(GarmentKey, RealLookingModelNames) {
    for (const NameCase& name : kNames) {
        SCOPED_TRACE(name.model);
        EXPECT_EQ(garment_key_of(name.model), name.key);
        EXPECT_EQ(type_word_of(name.model), name.type);
    }
}

TEST(BuiltInSettings, DressesHoldTheBodyInAndAreSmallerAtTheHips) {
    GarmentSettings dress;
    dress.values = {0, 0, 5, 5, 10, 15, 0, 0};
    GarmentSettings plain;
    plain.values.fill(0);
    for (const std::string_view type : {"dress", "shirtdress", "dressy"})
        EXPECT_EQ(built_in_settings(type), dress) << type;
    for (const std::string_view type : {"tshirt", "sundress", "Dress", "shirt", ""})
        EXPECT_EQ(built_in_settings(type), plain) << type;
}

} // namespace
} // namespace ampleform
