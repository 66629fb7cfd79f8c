// Each character's body at Max as the process keeps it: the shape the user
// designs, whether it waits to be saved, and the MaxBody derived from it;
// and the loading and saving of the shapes in the data folder.
#pragma once

#include "base/character.h"
#include "base/shared_value.h"
#include "base/switches.h"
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

// Each character's body from its saved body, else its older fat_max file,
// else its default in defaults\; then the MaxBodies and weight factors.
// Both log into the sink given: the editor logs once it has let go of its lock.
void load_bodies(const std::string& data_folder, Switches& switches, const LogSink& log = log_now);

} // namespace ampleform
