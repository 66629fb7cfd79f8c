// The editor behind the Body Shapes pages: the state kept while the user
// edits the played character's body at Max, the gate every row goes through,
// and what the sliders, buttons and Body Shown rows do to the body.
#pragma once

#include "base/host_api.h"
#include "base/switches.h"
#include "shapes/deferred_host_calls.h"
#include "shapes/ready_made_bodies.h"
#include "stages/stage_model.h"

#include <chrono>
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
    // The editor's lock for a scope. Every operation below takes one, so that
    // a row callback on the host's thread never changes a body while the
    // frame tick saves it; a hold around several keeps them together. No
    // host call is made under it: the host calls decided under the outermost
    // hold of a thread are made once it has let go.
    class Hold {
      public:
        explicit Hold(BodyShapesEditor& editor);
        // Waits at most the bound; held() tells whether it got the lock.
        Hold(BodyShapesEditor& editor, std::chrono::milliseconds bound);
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

        bool held() const { return held_; }

      private:
        BodyShapesEditor& editor_;
        bool held_;
    };

    // The editor's open flag and character are the stage model's, which shows
    // the edited character at Max while it is open.
    BodyShapesEditor(StageModel& stages, Switches& switches, const std::string& data_folder);
    BodyShapesEditor(const BodyShapesEditor&) = delete;
    BodyShapesEditor& operator=(const BodyShapesEditor&) = delete;

    // The character whose rows the pages hold (none: nobody's rows), or
    // kPagesNotBuilt. Read under a hold.
    std::optional<Character> character() const { return character_; }
    const std::string& data_folder() const { return data_folder_; }
    void set_character(std::optional<Character> character);
    bool open() const { return stages_.editor_open; }

    // The rows of the last rebuild: a slider row's index in the list is its
    // callback context, and so is a ready-made body's. Moves the sliders to
    // the edited body when the editor is open.
    void take_rows(std::vector<EditorSliderRow> sliders, std::vector<ReadyMadeBody> ready_made);

    // The plug-in clock of the latest frame; the editor's times are taken on it.
    void set_clock(double clock);

    // True when the Body Shapes character is played and has a body at Max:
    // opens the editor for it when it is not open yet, and notes it was seen.
    bool touch();
    // Closes the editor when open, then saves every body with unsaved changes.
    void close();
    // The same, waiting at most the bound for the lock; false when the bound
    // was hit, and nothing is closed or saved then: a body may be half changed.
    bool close_within(std::chrono::milliseconds bound);
    // Moves every slider row to the value the edited body shows.
    void refresh_slider_rows();

    void slider_changed(std::size_t index, float value);
    void load_default(std::size_t index);
    void undo_changes();
    void write_body_shown(char* buffer, unsigned capacity);

    // Closes the editor once its pages have gone undrawn for longer than the
    // host's menu state (get_menu_state, bit 0: menu on screen) allows.
    void close_when_unseen(int menu_state);
    // Saves the bodies with unsaved changes once their save is due.
    void save_when_due();

    // Where the log lines of work done under a hold go: logged with its other
    // host calls once it ends.
    LogSink log_later();

  private:
    Character edited() const { return stages_.editor_character; }
    void apply_change();
    void save_pending_bodies();

    std::recursive_timed_mutex mutex_;
    int holds_ = 0;           // nested holds of the thread holding the lock
    DeferredHostCalls later_; // made when the outermost hold ends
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
