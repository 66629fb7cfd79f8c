/*
 * Keeps the loaded face blocks in line with the wanted amounts, with its state in g_step and the
 * face data behind face_table(). Each step passes the clock, the loading of the face data and the
 * reading of the detail table, and ends early when one of them says no. It then searches if a
 * search is due and goes through the items: check the block, work out the amounts, write, send,
 * record. The amounts recorded in an item decide whether a later step touches its block again.
 */
#include "faces/face_fat.h"

#include "base/host.h"
#include "faces/face_detour.h"
#include "faces/face_items.h"
#include "faces/face_load.h"
#include "game/guarded_memory.h"

#include <vector>

namespace ampleform {
namespace {

constexpr double kStepInterval = 0.25;
constexpr double kSearchInterval = 2.0;

struct FaceStep {
    std::vector<FaceItem> items;
    double next_step = 0;
    double next_search = 0;
    bool search_now = false;
    // The line about a face not known as the game's is written once in all.
    bool told_not_known = false;
};

FaceStep g_step;

void tell_not_known(FaceStep& step, const FaceId& face) {
    if (step.told_not_known)
        return;
    step.told_not_known = true;
    log_message("face: %s's face (detail %d) isn't the game's own as known: left alone",
                character_name(face.character), face.detail);
}

void search_faces(FaceStep& step, const DetailTable& table, double clock) {
    // The old items go into the search so that amounts already written carry over; they are
    // replaced only once the new list is complete.
    std::vector<FaceItem> found = find_face_items(table, face_table(), step.items);
    if (found.size() != step.items.size())
        log_message("face: %d of Jason's and Lucia's face files loaded",
                    static_cast<int>(found.size()));
    step.items = std::move(found);
    // A search at clock 10.0 makes the next one due at 12.0, unless search_now asks for it
    // earlier.
    step.next_search = clock + kSearchInterval;
    step.search_now = false;
}

// The block is where the item found it, and still the same face.
bool still_in_place(FaceItem& item, const DetailTable& table) {
    if (face_data_in(table, item.slot) != item.data)
        return false;
    const auto found = face_of_block(item.data, face_table());
    if (!found || found->face != item.face)
        return false;
    // Same face, but the mark came or went, as when the game's own data is back in a block we had
    // shaped. What was recorded no longer describes the block, so written starts over from what
    // the mark tells.
    if (found->ours != item.ours) {
        item.ours = found->ours;
        item.written = found->ours ? kAmountsNotKnown : kNoAmounts;
    }
    return true;
}

// The game's own face is known, from before or from this very block.
bool knows_game_face(FaceStep& step, const FaceItem& item) {
    const FaceEntry& entry = face_table().entry(item.face);
    if (entry.knows_game_face())
        return true;
    // A block we wrote is no base to shape from or to give back.
    if (!item.ours) {
        std::vector<std::uint8_t> block(entry.record.size);
        if (safe_read(item.data, block.data(), block.size()) &&
            take_and_keep_game_face(item.face, block))
            return true;
    }
    tell_not_known(step, item.face);
    return false;
}

FaceAmounts amounts_of(const FaceItem& item, bool restore, const FaceInputs& inputs) {
    if (restore || !inputs.enabled)
        return kNoAmounts;
    const int character = item.face.character;
    return face_amounts_at(inputs.shown_stage[character], inputs.at_max[character]);
}

} // namespace

void face_step(double clock, bool restore, const FaceInputs& inputs) {
    FaceStep& step = g_step;
    // A restore doesn't wait for the quarter second and leaves next_step as it was.
    if (!restore) {
        if (clock < step.next_step)
            return;
        step.next_step = clock + kStepInterval;
    }
    if (face_load_state() == FaceLoad::failed || !load_faces(inputs.data_folder))
        return;
    const auto table = read_detail_table();
    if (!table)
        return;
    if (step.search_now || clock >= step.next_search)
        search_faces(step, *table, clock);

    for (FaceItem& item : step.items) {
        if (!still_in_place(item, *table)) {
            // The search runs at the start of the next step that gets that far, not within this
            // loop, which is still walking the list.
            step.search_now = true;
            continue;
        }
        const FaceAmounts amounts = amounts_of(item, restore, inputs);
        // The amounts are compared first, so a block that needs no change is neither copied nor
        // reported as not known.
        if (close_to_written(amounts, item.written) || !knows_game_face(step, item))
            continue;
        // Settled before the write, since a changed block that can't be sent again is of no use.
        // After fail_faces later steps stop at the load state.
        if (!install_face_detour()) {
            fail_faces();
            return;
        }
        const FaceEntry& entry = face_table().entry(item.face);
        const std::vector<std::uint8_t> block = shaped_face(entry, item.face, amounts);
        if (!safe_write(item.data, block.data(), block.size()))
            continue;
        // A faulting call switches the plug-in off: no further call of the game.
        if (!send_face_again(item.data, entry.record.size))
            return;
        // Reached only after both the write and the send went through; a block whose write failed
        // keeps its old amounts and is tried again.
        item.written = amounts;
        item.ours = any_amount(amounts);
        if (item.face.detail == 0)
            log_message("%s's face: cheeks %.0f%%, jaw %.0f%%, chin %.0f%%",
                        character_name(item.face.character), amounts[0], amounts[1], amounts[2]);
    }
}

} // namespace ampleform
