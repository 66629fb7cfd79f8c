// Each character's body at Max as the process keeps it: the shape the user
// designs, whether it waits to be saved, and the MaxBody derived from it;
// and the loading and saving of the shapes in the data folder.
#pragma once

#include "base/character.h"
#include "base/shared_value.h"
#include "base/switches.h"
#include "persist/read_notes.h"
#include "shapes/deferred_host_calls.h"
#include "shapes/max_body.h"
#include "shapes/slider_catalogue.h"

#include <atomic>
#include <memory>
#include <string>

namespace ampleform {

struct CharacterBody {
    BodyShape shape;
    // Set by the first change after a load or save; cleared by the next of either.
    Shared<bool> save_pending{false};
    // The MaxBody of the shape, replaced whole so that the tick and game
    // threads always read a complete record, never one being rebuilt.
    std::atomic<std::shared_ptr<const MaxBody>> max_body{std::make_shared<const MaxBody>()};
};

CharacterBody& character_body(Character character);

// The character's current MaxBody; never null (unloaded before any load).
std::shared_ptr<const MaxBody> max_body_of(Character character);
// Derives the character's MaxBody from its shape again and puts it in place.
void update_max_body(Character character);

// Saves the character's shape as its saved body (presets\<word>_14.ini),
// written whole (whole_file.h); logs the outcome and clears save pending
// either way.
bool save_body(Character character, const std::string& data_folder, const LogSink& log = log_now);

// The character's older body file in the data folder itself ("jason_fat_max.ini"),
// read when it has no saved body, and what is done to a body read from it:
// each slider is capped where its first control would go above 1.5.
std::string older_body_name(Character character);
void cap_older_body(BodyShape& shape, Character character, ReadNotes* notes = nullptr);

struct FoundBody {
    BodyShape shape;
    const char* origin = "default"; // "own" for the saved body
};

// The first of the character's saved body, older body file and default body
// that loads, with "shape file missing: defaults\..." logged when none does
// (the shape is then empty). notes_of, when given, has the notes of each file
// read, by its name in the data folder.
FoundBody find_body(Character character, const std::string& data_folder,
                    const LogSink& log = log_now, const NotesOfFile& notes_of = {});

// Each character's body from its saved body, else its older fat_max file,
// else its default in defaults\; then the MaxBodies and weight factors.
// Both log into the sink given: the editor logs once it has let go of its lock.
void load_bodies(const std::string& data_folder, Switches& switches, const LogSink& log = log_now);

} // namespace ampleform
