/*
 * Carries out the face step as a class, so that the loaded faces, the item list and the two timers
 * belong to one object. FaceFat::step makes sure the faces are loaded, reads the game's table
 * afresh, refreshes the items when due and rewrites the blocks whose amounts moved. face_step
 * passes the tick's call to the single object the process keeps.
 */
#include "faces/face_fat.h"

#include "base/host.h"
#include "faces/face_detour.h"
#include "game/guarded_memory.h"

namespace ampleform {
namespace {

constexpr double kStepInterval = 0.25;
constexpr double kSearchInterval = 2.0;

FaceAmounts amounts_of(const FaceItem& item, bool restore, const FaceInputs& inputs) {
    // Switching the feature off takes the same path as a restore: the wanted amounts become
    // kNoAmounts and the game's own face is written back, though at the usual pace.
    if (restore || !inputs.enabled)
        return kNoAmounts;
    const Character character = item.face.character;
    return face_amounts_at(inputs.shown_stage[character], inputs.at_max[character]);
}

} // namespace

void FaceFat::tell_not_known(const FaceId& face) {
    if (told_not_known_)
        return;
    told_not_known_ = true;
    log_message("face: %s's face (detail %d) isn't the game's own as known: left alone",
                character_name(face.character), face.detail);
}

void FaceFat::search(const DetailTable& table, double clock) {
    // Compared with items_ below for the log line, which therefore appears when the number of
    // blocks changes, not when a block merely moved.
    std::vector<FaceItem> found = find_face_items(table, faces_.table(), items_);
    if (found.size() != items_.size())
        log_message("face: %d of Jason's and Lucia's face files loaded",
                    static_cast<int>(found.size()));
    items_ = std::move(found);
    next_search_ = clock + kSearchInterval;
    search_now_ = false;
}

// The block is where the item found it, and still the same face.
bool FaceFat::still_in_place(FaceItem& item, const DetailTable& table) const {
    // The address is checked before the block is read, so a slot that now leads to other data
    // drops out without a look at the old address.
    if (face_data_in(table, item.slot) != item.data)
        return false;
    const auto found = face_of_block(item.data, faces_.table());
    if (!found || found->face != item.face)
        return false;
    if (found->ours != item.ours) {
        item.ours = found->ours;
        item.written = found->ours ? kAmountsNotKnown : kNoAmounts;
    }
    return true;
}

// The game's own face is known, from before or from this very block.
bool FaceFat::knows_game_face(const FaceItem& item) {
    const FaceEntry& entry = faces_.table().entry(item.face);
    if (entry.knows_game_face())
        return true;
    // A block we wrote is no base to shape from or to give back.
    if (!item.ours) {
        std::vector<std::uint8_t> block(entry.record.size);
        // The face is kept only once take_game_face has accepted the bytes; a failed read or a
        // refusal ends in the message below.
        if (safe_read(item.data, block.data(), block.size()) &&
            faces_.take_game_face(item.face, block)) {
            faces_.keep_game_face(item.face);
            return true;
        }
    }
    tell_not_known(item.face);
    return false;
}

void FaceFat::step(double clock, bool restore, const FaceInputs& inputs) {
    if (!restore) {
        if (clock < next_step_)
            return;
        // Counted from the clock of this call, not from the time that was due: a step at 5.1
        // allows the next from 5.35, and a long frame isn't made up for by extra steps.
        next_step_ = clock + kStepInterval;
    }
    if (!faces_.load_faces(inputs.data_folder))
        return;
    const auto table = read_detail_table();
    if (!table)
        return;
    if (search_now_ || clock >= next_search_)
        search(*table, clock);

    for (FaceItem& item : items_) {
        if (!still_in_place(item, *table)) {
            search_now_ = true;
            continue;
        }
        const FaceAmounts amounts = amounts_of(item, restore, inputs);
        if (close_to_written(amounts, item.written) || !knows_game_face(item))
            continue;
        // Cheap to ask for each changed block, since it returns at once when the jump is in place.
        if (!install_face_detour()) {
            faces_.fail();
            return;
        }
        const FaceEntry& entry = faces_.table().entry(item.face);
        const std::vector<std::uint8_t> block = shaped_face(entry, item.face, amounts);
        if (!safe_write(item.data, block.data(), block.size()))
            continue;
        // A faulting call switches the plug-in off: no further call of the game.
        if (!send_face_again(item.data, entry.record.size))
            return;
        item.written = amounts;
        // Follows the amounts just written: the game's own face counts as not ours again, which
        // still_in_place compares with the mark at the next step.
        item.ours = any_amount(amounts);
        // A character's details share the same amounts, so the line is written for detail 0 alone.
        if (item.face.detail == 0)
            log_message("%s's face: cheeks %.0f%%, jaw %.0f%%, chin %.0f%%",
                        character_name(item.face.character), amounts[0], amounts[1], amounts[2]);
    }
}

void face_step(double clock, bool restore, const FaceInputs& inputs) {
    // Made at the first call and kept from then on, so items and timers last from tick to tick.
    static FaceFat process_faces;
    process_faces.step(clock, restore, inputs);
}

} // namespace ampleform
