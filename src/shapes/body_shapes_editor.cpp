/*
 * Applies slider moves, ready-made bodies and undo to the edited character's shape, derives its
 * MaxBody again, and saves changed shapes after a delay or on closing. The row operations pass
 * through touch(), which opens the editor when needed and records when it was last seen; the frame
 * tick's checks compare the clock with that time to close it and with save_due_ to save. Holds
 * nest because these operations call one another, and their host calls wait in later_ until the
 * outermost hold ends.
 */
#include "shapes/body_shapes_editor.h"

#include "base/host.h"
#include "base/text_row.h"
#include "shapes/bodies.h"
#include "shapes/rows_refresh.h"
#include "shapes/stage_weights.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace ampleform {
namespace {

constexpr double kSaveDelay = 5.0;
constexpr int kMenuOnScreen = 1;
constexpr double kUnseenWithMenuOpen = 1.0;
constexpr double kUnseenWithMenuClosed = 0.3;

constexpr const char* kArmGap = "fit.arm_gap";
constexpr const char* kArmGapNoMuscle = "fit.arm_gap_no_muscle";

// Halves away from zero; values beyond an int stop at its ends.
int nearest_int(float value) {
    // Clamped first because lround has no defined result beyond the range of long. 2.5 gives 3 and
    // -2.5 gives -3.
    constexpr float kLargest = 2147483520.0f; // the largest float below 2^31
    return static_cast<int>(std::lround(std::clamp(value, -kLargest, kLargest)));
}

} // namespace

BodyShapesEditor::Hold::Hold(BodyShapesEditor& editor) : editor_(editor), held_(true) {
    editor_.mutex_.lock();
    ++editor_.holds_;
}

// On a timeout held_ is false and holds_ stays untouched, so the destructor neither unlocks nor
// runs queued calls.
BodyShapesEditor::Hold::Hold(BodyShapesEditor& editor, std::chrono::milliseconds bound)
    : editor_(editor), held_(editor.mutex_.try_lock_for(bound)) {
    if (held_)
        ++editor_.holds_;
}

BodyShapesEditor::Hold::~Hold() {
    if (!held_)
        return;
    // The queue moves to a local while still locked and runs after the unlock, when another thread
    // may already be filling later_. When touch() returns inside slider_changed, the count drops
    // from 2 to 1 and the queue stays put.
    DeferredHostCalls calls;
    if (--editor_.holds_ == 0)
        std::swap(calls, editor_.later_);
    editor_.mutex_.unlock();
    calls.run();
}

BodyShapesEditor::BodyShapesEditor(StageModel& stages, Switches& switches,
                                   const std::string& data_folder)
    : stages_(stages), switches_(switches), data_folder_(data_folder) {}

void BodyShapesEditor::set_character(std::optional<Character> character) {
    const Hold hold(*this);
    character_ = character;
}

void BodyShapesEditor::take_rows(std::vector<EditorSliderRow> sliders,
                                 std::vector<ReadyMadeBody> ready_made) {
    const Hold hold(*this);
    slider_rows_ = std::move(sliders);
    ready_made_ = std::move(ready_made);
    // Drawn while its rows were being added, the editor opened without them.
    if (stages_.editor_open)
        refresh_slider_rows();
}

void BodyShapesEditor::set_clock(double clock) {
    const Hold hold(*this);
    clock_ = clock;
}

bool BodyShapesEditor::touch() {
    const Hold hold(*this);
    const Character character = character_.value_or(Character::none);
    if (character == Character::none || character != stages_.played ||
        !max_body_of(character)->loaded)
        return false;
    if (!stages_.editor_open || stages_.editor_character != character) {
        // Taken once per opening, so a save made while the editor stays open does not move the
        // point that undo returns to.
        undo_snapshot_ = character_body(character).shape;
        // The character first: the tick never sees the editor open for another.
        stages_.editor_character.store(character);
        stages_.editor_open.store(true);
        later_.log("editor: %s's body opened", character_name(character));
        switches_.note_change();
        refresh_slider_rows();
    }
    last_seen_ = clock_;
    return true;
}

void BodyShapesEditor::close() {
    const Hold hold(*this);
    if (stages_.editor_open) {
        stages_.editor_open.store(false);
        later_.log("editor: %s's body closed", character_name(edited()));
        switches_.note_change();
    }
    save_pending_bodies();
}

bool BodyShapesEditor::close_within(std::chrono::milliseconds bound) {
    const Hold hold(*this, bound);
    if (!hold.held()) {
        // The lock was not obtained, so this line cannot go through later_, which the lock guards.
        log_message("editor: still in use, so unsaved body changes are not saved");
        return false;
    }
    close();
    return true;
}

void BodyShapesEditor::refresh_slider_rows() {
    const Hold hold(*this);
    const BodyShape& shape = character_body(edited()).shape;
    for (const EditorSliderRow& entry : slider_rows_) {
        const float value = shown_value(shape, entry.key);
        if (entry.integer)
            later_.set_int_value(entry.row, nearest_int(value));
        else
            later_.set_float_value(entry.row, value);
    }
}

void BodyShapesEditor::slider_changed(std::size_t index, float value) {
    // The host echoing a move of our own, checked before anything else.
    if (rows_refreshing())
        return;
    const Hold hold(*this);
    // Rows from before a rebuild can still pass an index the current list lacks. touch() comes
    // last because it can open the editor, which a rejected index or value must not do.
    if (index >= slider_rows_.size() || !std::isfinite(value) || !touch())
        return;
    BodyShape& shape = character_body(edited()).shape;
    const std::string& key = slider_rows_[index].key;
    if (key == kArmGap) {
        // Unset, the gap without muscle reads the gap with muscle; held now,
        // it keeps the value it showed instead of following the change.
        shape[kArmGapNoMuscle] = shown_value(shape, kArmGapNoMuscle);
        shape[kArmGap] = shown_value(shape, kArmGap);
    }
    shape[key] = value;
    apply_change();
}

void BodyShapesEditor::load_default(std::size_t index) {
    const Hold hold(*this);
    if (index >= ready_made_.size() || !touch())
        return;
    const ReadyMadeBody& body = ready_made_[index];
    character_body(edited()).shape = body.shape;
    apply_change();
    refresh_slider_rows();
    later_.notice("%s loaded", body.name.c_str());
}

void BodyShapesEditor::undo_changes() {
    const Hold hold(*this);
    // If this call is what opens the editor, the snapshot has just been taken and the shape stays
    // as it was.
    if (!touch())
        return;
    character_body(edited()).shape = undo_snapshot_;
    apply_change();
    refresh_slider_rows();
    later_.notice("Back to how it was when you opened it");
}

void BodyShapesEditor::write_body_shown(char* buffer, unsigned capacity) {
    const Hold hold(*this);
    // Asking for this text counts as seeing the page: touch() opens the editor if needed and
    // renews last_seen_, which holds off close_when_unseen.
    if (!touch())
        write_row_text(buffer, capacity, "%s",
                       character_.value_or(Character::none) == Character::none
                           ? "play as Jason or Lucia"
                           : "none: defaults missing");
    else if (switches_.enabled)
        write_row_text(buffer, capacity, "%s at %d - %s", character_name(edited()), kStageCount,
                       stage_name(kMaxStage));
    else
        write_row_text(buffer, capacity, "%s", "none: Enabled is off");
}

void BodyShapesEditor::close_when_unseen(int menu_state) {
    const Hold hold(*this);
    if (!stages_.editor_open)
        return;
    const bool menu_on_screen = (menu_state & kMenuOnScreen) != 0;
    const double limit = menu_on_screen ? kUnseenWithMenuOpen : kUnseenWithMenuClosed;
    // Last seen at 9.5 with the clock at 10.0 makes 0.5: past the 0.3 limit with the menu closed,
    // within 1.0 with it open.
    if (clock_ - last_seen_ > limit)
        close();
}

void BodyShapesEditor::save_when_due() {
    const Hold hold(*this);
    const bool pending = character_body(Character::jason).save_pending ||
                         character_body(Character::lucia).save_pending;
    if (pending && clock_ >= save_due_)
        save_pending_bodies();
}

LogSink BodyShapesEditor::log_later() {
    // The sink writes to later_ without locking, so it must be called under a hold. The "%s" keeps
    // percent signs in the line literal.
    return [this](const char* line) { later_.log("%s", line); };
}

void BodyShapesEditor::apply_change() {
    const Character character = edited();
    update_max_body(character);
    CharacterBody& body = character_body(character);
    // Further changes leave the due time alone: after a first change at 100 the save is due at
    // 105, even if a slider still moves at 104.
    if (!body.save_pending) {
        body.save_pending.store(true);
        save_due_ = clock_ + kSaveDelay;
    }
    update_stage_weight_factors(switches_);
}

void BodyShapesEditor::save_pending_bodies() {
    // save_body clears the pending flag even when it fails, so a failed save is not tried again
    // until another change.
    for (Character character : kCharacters)
        if (character_body(character).save_pending)
            save_body(character, data_folder_, log_later());
}

} // namespace ampleform
