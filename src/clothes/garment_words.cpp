/*
 * Holds a constant table that ties item categories to garment type words and slots. The name
 * hashes are worked out at compile time, so in_category only compares integers. Callers walk the
 * rows through garment_words and test an item's category hash against each; the span stays valid
 * for the whole run.
 */
#include "clothes/garment_words.h"

#include "clothes/name_hash.h"

#include <algorithm>

namespace ampleform {
namespace {

constexpr SlotBits kTop = slot_bit(GarmentSlot::top);
constexpr SlotBits kBottoms = slot_bit(GarmentSlot::bottoms);
constexpr SlotBits kBra = slot_bit(GarmentSlot::bra);

// For "bras" the three hashes are those of "bras", "altbras" and "proxybras".
constexpr GarmentWord word(std::string_view category, std::string_view type, SlotBits slots) {
    return {category,
            type,
            slots,
            {name_hash(category), name_hash("alt", category), name_hash("proxy", category)}};
}

// Two rows share the category "dress" and so the same hashes: a category hash alone cannot tell
// them apart, only the type word can. Slots combine as bits, so a dress has 1 | 2 = 3 and a
// swimsuit 7.
constexpr GarmentWord kGarmentWords[] = {
    word("shirts", "shirt", kTop),
    word("tshirts", "tshirt", kTop),
    word("tanktops", "tanktop", kTop),
    word("sweatshirts", "sweatshirt", kTop),
    word("hoodies", "hoodie", kTop),
    word("jackets", "jacket", kTop),
    word("coats", "coat", kTop),
    word("vests", "vest", kTop),
    word("gilets", "gilet", kTop),
    word("basetops", "basetop", kTop),
    word("dress", "dress", kTop | kBottoms),
    word("dress", "shirtdress", kTop | kBottoms),
    word("costume", "costume", kTop | kBottoms),
    word("pants", "pants", kBottoms),
    word("shorts", "shorts", kBottoms),
    word("skirts", "skirt", kTop | kBottoms),
    word("basebottoms", "basebottom", kBottoms),
    word("bras", "bra", kBra),
    word("lingerie", "lingerie", kBra),
    word("swimsuit", "swimsuit", kTop | kBottoms | kBra),
};

} // namespace

std::span<const GarmentWord> garment_words() {
    return kGarmentWords;
}

bool in_category(const GarmentWord& word, std::uint32_t category_hash) {
    return std::ranges::find(word.hashes, category_hash) != word.hashes.end();
}

} // namespace ampleform
