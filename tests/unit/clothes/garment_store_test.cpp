/*
 * Covers the store's two tables, the sizes per garment key and the model last seen per item, and
 * the mark that tells whether they need writing. Changes set the mark and take_for_write clears it
 * as it hands out the contents. Lookups by model name go through the key and fill in built-in
 * sizes, while entry() shows just what was stored.
 */
#include "clothes/garment_store.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace ampleform {
namespace {

constexpr const char* kTshirt = "p_lucia_tshirt_fb1_005_v2";
constexpr const char* kTshirtKey = "p_lucia_tshirt_fb1_005";

// The list is in GarmentField order: size comes first and hips sixth.
GarmentSettings values(std::array<float, kGarmentFieldCount> list) {
    GarmentSettings settings;
    settings.values = list;
    return settings;
}

TEST(GarmentStore, AGarmentHasItsBuiltInSizesUntilItIsGivenItsOwn) {
    GarmentStore store;
    EXPECT_EQ(store.settings_of_garment(kTshirt), values({0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(store.settings_of_garment("x_dress_fb1_002"), values({0, 0, 5, 5, 10, 15, 0, 0}));

    store.set_value(kTshirtKey, GarmentField::size, 2.5f);
    // A 0 that was given is a value of its own and replaces the dress's built-in 15. Only a field
    // never given falls back.
    store.set_value("x_dress_fb1_002", GarmentField::hips, 0);
    // Every variant of a garment shares its key's sizes.
    EXPECT_EQ(store.settings_of_garment("p_lucia_tshirt_fb1_005_v3.yft"),
              values({2.5f, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(store.settings_of_garment("x_dress_fb1_002_long"), values({0, 0, 5, 5, 10, 0, 0, 0}));
    // The stored entry marks fields never given with -1. Those are the ones settings_of_garment
    // fills from the built-in sizes.
    EXPECT_EQ(store.entry(kTshirtKey), values({2.5f, -1, -1, -1, -1, -1, -1, -1}));
    EXPECT_EQ(store.entry("p_lucia_tshirt_fb1_006"), std::nullopt);
}

TEST(GarmentStore, ValuesAreKeptWithinTheirLimits) {
    struct Case {
        GarmentField field;
        float value;
        float kept;
    };
    // Limits differ by field: 10 for size, 15 for belly, 100 for love. Infinity is not cut to the
    // upper limit but becomes 0.
    const Case cases[] = {
        {GarmentField::size, 12, 10},
        {GarmentField::belly, 20, 15},
        {GarmentField::love, 150, 100},
        {GarmentField::arms, -3, 0},
        {GarmentField::under, 30, 30},
        {GarmentField::chest, -0.0f, 0},
        {GarmentField::hips, 50, 50},
        {GarmentField::butt, std::numeric_limits<float>::infinity(), 0},
    };
    GarmentStore store;
    for (const Case& c : cases) {
        store.set_value("k", c.field, c.value);
        EXPECT_EQ(store.entry("k").value()[c.field], c.kept) << field_key(c.field);
        // -0.0 equals 0 in the check above, so the sign needs a check of its own.
        EXPECT_FALSE(std::signbit(store.entry("k").value()[c.field]));
    }
}

TEST(GarmentStore, EveryChangeMarksItChangedUntilTakenForAWrite) {
    GarmentStore store;
    EXPECT_FALSE(store.changed());
    store.set_value(kTshirtKey, GarmentField::belly, 3);
    EXPECT_TRUE(store.changed());
    EXPECT_EQ(store.take_for_write().garments.size(), 1u);
    EXPECT_FALSE(store.changed());

    // Forgetting a key that isn't stored returns false and leaves the mark alone, so it causes no
    // needless write.
    EXPECT_FALSE(store.forget("nothing stored"));
    EXPECT_FALSE(store.changed());
    EXPECT_TRUE(store.forget(kTshirtKey));
    EXPECT_TRUE(store.changed());
    EXPECT_FALSE(store.forget(kTshirtKey));
}

TEST(GarmentStore, AnItemIsLearntOnceAndAgainWhenItsModelChanges) {
    GarmentStore store;
    EXPECT_TRUE(store.learn_item(0x10, kTshirt));
    EXPECT_TRUE(store.changed());
    store.take_for_write();
    // The same model again is no news. Recognition can offer the item over and over without the
    // store asking to be written.
    EXPECT_FALSE(store.learn_item(0x10, kTshirt));
    EXPECT_FALSE(store.changed());
    EXPECT_TRUE(store.learn_item(0x10, "other_fb1_001"));
    EXPECT_TRUE(store.changed());
    EXPECT_EQ(store.seen_model(0x10), "other_fb1_001");
    EXPECT_EQ(store.seen_model(0x11), std::nullopt);
}

TEST(GarmentStore, AFileReadAgainReplacesTheGarmentsAndKeepsTheItemsSeen) {
    GarmentStore store;
    store.set_value("gone", GarmentField::size, 1);
    store.learn_item(1, "kept");
    store.learn_item(2, "overwritten");
    GarmentBook read;
    read.garments["new"][GarmentField::love] = 20;
    read.seen_items[2] = "from the file";
    read.seen_items[3] = "also from the file";
    // The garments are swapped whole, so "gone" disappears. The items are merged instead: 1 stays,
    // 2 takes the file's model and 3 is added.
    store.replace_with(read);

    const GarmentBook book = store.copy();
    EXPECT_EQ(book.garments, read.garments);
    EXPECT_EQ(book.seen_items,
              (SeenItems{{1, "kept"}, {2, "from the file"}, {3, "also from the file"}}));
    // The setup had marked the store as changed, and taking over the file's contents clears that.
    EXPECT_FALSE(store.changed());
}

} // namespace
} // namespace ampleform
