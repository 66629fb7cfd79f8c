// The editor behind the Body Shapes pages: the state kept while the user
// edits the played character's body at Max, the gate every row goes through,
// and what the sliders, buttons and Body Shown rows do to the body.
#pragma once

#include "base/host_api.h"
#include "base/switches.h"
#include "shapes/ready_made_bodies.h"
#include "stages/stage_model.h"

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ampleform {

// The Body Shapes character of pages not built yet, or marked for rebuilding:
// no character at all, so it differs from whoever is played and the next
// frame builds them.
inline constexpr std::optional<Character> kPagesNotBuilt = std::nullopt;

// A slider row of the pages, and the setting key it shows.
struct EditorSliderRow {
    std::string key;
    RowId row = -1;
    bool integer = true;
};

class BodyShapesEditor {
  public:
    // The editor's open flag and character are the stage model's, which shows
    // the edited character at Max while it is open.
    BodyShapesEditor(StageModel& stages, Switches& switches, const std::string& data_folder);
    BodyShapesEditor(const BodyShapesEditor&) = delete;
    BodyShapesEditor& operator=(const BodyShapesEditor&) = delete;

    // Every operation below holds it, so that a row callback on the host's
    // thread never changes a body while the frame tick saves it. Held across
    // several operations, it keeps them together.
    std::recursive_mutex& mutex() { return mutex_; }

    // The character whose rows the pages hold (none: nobody's rows), or
    // kPagesNotBuilt.
    std::optional<Character> character() const { return character_; }
    const std::string& data_folder() const { return data_folder_; }
    void set_character(std::optional<Character> character);

    // The rows of the last rebuild: a slider row's index in the list is its
    // callback context, and so is a ready-made body's.
    void clear_rows();
    void add_slider_row(std::string key, RowId row, bool integer);
    std::size_t slider_row_count() const { return slider_rows_.size(); }
    void set_ready_made(std::vector<ReadyMadeBody> bodies);

    // The plug-in clock of the latest frame; the editor's times are taken on it.
    void set_clock(double clock);

    // True when the Body Shapes character is played and has a body at Max:
    // opens the editor for it when it is not open yet, and notes it was seen.
    bool touch();
    // Closes the editor when open, then saves every body with unsaved changes.
    void close();
    // Moves every slider row to the value the edited body shows.
    void refresh_slider_rows();

    void slider_changed(std::size_t index, float value);
    void load_default(std::size_t index);
    void undo_changes();
    void write_body_shown(char* buffer, unsigned capacity);

    // Closes the editor once its pages have gone undrawn for too long.
    void close_when_unseen();
    // Saves the bodies with unsaved changes once their save is due.
    void save_when_due();

  private:
    Character edited() const { return stages_.editor_character; }
    void apply_change();
    void save_pending_bodies();

    std::recursive_mutex mutex_;
    StageModel& stages_;
    Switches& switches_;
    const std::string& data_folder_;

    std::optional<Character> character_ = kPagesNotBuilt;
    double clock_ = 0;
    double last_seen_ = -10.0;
    double save_due_ = 0;
    BodyShape undo_snapshot_;
    std::vector<EditorSliderRow> slider_rows_;
    std::vector<ReadyMadeBody> ready_made_;
};

} // namespace ampleform
