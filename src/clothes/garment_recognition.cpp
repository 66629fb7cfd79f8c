/*
 * Recognition runs in two stages. walk_pieces first settles which slots are present and which
 * model fills each; combine_slot then takes the slots one by one, looks up their sizes in the
 * store and raises them by the other items worn. The store is shared by all slots and learns
 * during the second stage, so an item learnt for one slot can already be known when a later one is
 * combined.
 */
#include "clothes/garment_recognition.h"

#include "clothes/any_case.h"
#include "clothes/garment_key.h"
#include "clothes/garment_words.h"

#include <algorithm>
#include <vector>

namespace ampleform {
namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The slot garments the pieces name, and whether each came from a piece that
// reaches the spine (or a bra's): such a piece is the garment's main one.
struct PieceFinds {
    WornGarments worn;
    PerSlot<bool> preferred{};
};

// The piece must have at least one bone: the first names the slot, and bones - 1 is used as the
// index of the last.
void classify_piece(SkeletonPieces& skeleton, std::size_t piece, std::uint32_t bones,
                    PieceFinds& finds) {
    const std::string first = skeleton.bone_name(piece, 0);
    const std::optional<GarmentSlot> slot = garment_bone_slot(first);
    // A surface piece lies over the garments; it is none of its own.
    if (!slot || starts_with_any_case(first, "gm_srfl"))
        return;
    const bool preferred =
        *slot == GarmentSlot::bra ||
        skeleton.bone_name(piece, bones - 1).find("_C_Spine") != std::string::npos;
    WornGarments& worn = finds.worn;
    // Set before the model is looked for, so a slot whose model name can't be found still counts
    // as present, with an empty garment.
    worn.present[*slot] = true;
    // The first model found stays, unless it came from a piece that isn't preferred and this one
    // is. A second preferred piece changes nothing.
    if (!worn.garment[*slot].empty() && (!preferred || finds.preferred[*slot]))
        return;
    std::string model = skeleton.model_name(piece);
    if (model.empty())
        return;
    worn.garment[*slot] = std::move(model);
    finds.preferred[*slot] = preferred;
}

PieceFinds walk_pieces(SkeletonPieces& skeleton) {
    PieceFinds finds;
    std::uint32_t counted = 0;
    // The bone total can end the walk before the piece count does: with 100 bones in all and
    // pieces of 60 and 40, a third piece is not read.
    for (std::size_t piece = 0; piece < skeleton.piece_count() && counted < skeleton.bone_count();
         ++piece) {
        const std::optional<std::uint32_t> bones = skeleton.piece_bones(piece);
        if (!bones)
            break;
        counted += *bones;
        // A piece whose bones can't be read is passed over, but its count has already gone into
        // the total.
        if (*bones > 0 && skeleton.bones_readable(piece))
            classify_piece(skeleton, piece, *bones, finds);
    }
    return finds;
}

struct SlotItems {
    std::vector<WornItem> confirmed;
    std::vector<WornItem> others;
};

// The items of the slot's categories: confirmed when the garment's type word
// starts with a category's type word, the others worn over or under it.
SlotItems sort_items(GarmentSlot slot, std::string_view type_word,
                     std::span<const WornItem> items) {
    SlotItems sorted;
    for (const WornItem& item : items) {
        for (const GarmentWord& word : garment_words()) {
            if ((word.slots & slot_bit(slot)) == 0 || !in_category(word, item.category))
                continue;
            if (!type_word.empty() && type_word.starts_with(word.type)) {
                sorted.confirmed.push_back(item);
                // An earlier word of the same category may have put the item among the others. It
                // is taken out so that it stands in one list only.
                std::erase(sorted.others, item);
                break;
            }
            // Several words can cover one category, so the item may come by here more than once.
            if (std::ranges::find(sorted.others, item) == sorted.others.end())
                sorted.others.push_back(item);
        }
    }
    return sorted;
}

void raise_to(GarmentSettings& settings, const GarmentSettings& other) {
    for (const GarmentField field : kGarmentFields)
        settings[field] = std::max(settings[field], other[field]);
}

void combine_slot(GarmentSlot slot, std::span<const WornItem> items, GarmentStore& store,
                  WornGarments& worn) {
    const std::string& garment = worn.garment[slot];
    GarmentSettings& settings = worn.settings[slot];
    // Without a model name the slot starts from zero, and only the other items worn can give it
    // sizes.
    if (garment.empty())
        settings.values.fill(0);
    else
        settings = store.settings_of_garment(garment);

    // An empty type word confirms nothing, so for a nameless garment all matching items land in
    // the others and none is learnt.
    SlotItems sorted = sort_items(slot, garment.empty() ? "" : type_word_of(garment), items);
    // One item of its kind is the garment itself; among several, which is
    // which can't be told.
    if (sorted.confirmed.size() == 1)
        store.learn_item(sorted.confirmed.front().id, garment);
    else
        sorted.others.insert(sorted.others.end(), sorted.confirmed.begin(), sorted.confirmed.end());

    const std::string_view own_key = garment_key_of(garment);
    std::string& also_worn = worn.also_worn[slot];
    for (const WornItem& item : sorted.others) {
        const std::optional<std::string> model = store.seen_model(item.id);
        // An item never seen has no model to look up. One with the same key is a variant of this
        // garment, whose sizes are already in.
        if (!model || garment_key_of(*model) == own_key)
            continue;
        raise_to(settings, store.settings_of_garment(*model));
        if (!also_worn.empty())
            also_worn += ", ";
        also_worn += garment_key_of(*model);
    }

    // The ped's own sizes are the largest over its slots, not their sum: a chest of 5 and one of
    // 12 give 12. Each slot has to be raised by its other items before this point.
    worn.under = std::max(worn.under, settings[GarmentField::under]);
    worn.chest = std::max(worn.chest, settings[GarmentField::chest]);
    worn.butt = std::max(worn.butt, settings[GarmentField::butt]);
    worn.love = std::max(worn.love, settings[GarmentField::love]);
    // Arms sizes set for bottoms or a bra stay in their slot and don't reach the ped's.
    if (slot == GarmentSlot::top)
        worn.arms = std::max(worn.arms, settings[GarmentField::arms]);
}

} // namespace

std::optional<GarmentSlot> garment_bone_slot(std::string_view bone_name) {
    if (!starts_with_any_case(bone_name, "gm_"))
        return std::nullopt;
    const std::string_view rest = bone_name.substr(3);
    if (starts_with_any_case(rest, "bra_"))
        return GarmentSlot::bra;
    if (starts_with_any_case(rest, "srfl_"))
        return GarmentSlot::top;
    // The length is tested first, so the four characters exist when they are read.
    // "gm_l01_c_pelvis_l" leaves "l01_c_pelvis_l" and is the bottoms'.
    const bool numbered_part = rest.size() >= 4 &&
                               (lower_ascii(rest[0]) == 'l' || lower_ascii(rest[0]) == 'u') &&
                               rest[1] == '0' && is_digit(rest[2]) && rest[3] == '_';
    if (!numbered_part)
        return std::nullopt;
    return lower_ascii(rest[0]) == 'l' ? GarmentSlot::bottoms : GarmentSlot::top;
}

WornGarments recognise_garments(SkeletonPieces& skeleton, std::span<const WornItem> items,
                                GarmentStore& store) {
    WornGarments worn = walk_pieces(skeleton).worn;
    for (const GarmentSlot slot : kGarmentSlots)
        if (worn.present[slot])
            combine_slot(slot, items, store, worn);
    return worn;
}

} // namespace ampleform
