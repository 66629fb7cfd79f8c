/*
 * Keeps the current body of each character and moves it between files and memory. load_bodies
 * takes the first body file that loads, stores its shape, derives the MaxBody from it and, after
 * the loop, updates the stage weight factors; save_body writes the current shape to the file that
 * find_body tries first. The bodies live in one static table behind character_body, and max_body
 * is a separate derived object, so a change to shape shows there only after update_max_body.
 */
#include "shapes/bodies.h"

#include "persist/settings_reader.h"
#include "persist/whole_file.h"
#include "platform/files.h"
#include "shapes/base_body.h"
#include "shapes/data_path.h"
#include "shapes/shape_file.h"
#include "shapes/stage_weights.h"
#include "stages/stage_names.h"

#include <algorithm>
#include <cmath>

namespace ampleform {
namespace {

std::string saved_body_name(Character character) {
    return std::string("presets\\") + character_word(character) + "_14.ini";
}

const char* default_body_name(Character character) {
    return character == Character::jason ? "jason_default.ini" : "lucia_apple.ini";
}

void log_loaded_body(Character character, const char* origin, const LogSink& log) {
    // One pointer is held for the whole message, so its figures belong to the same body even if a
    // new one is stored meanwhile. It must have been stored by update_max_body before this runs.
    const std::shared_ptr<const MaxBody> body = max_body_of(character);
    log_to(log,
           "%s's body at Max, %s: shoulder width %.2f cm, arms out %.1f deg, arm gap %.0f / "
           "%.0f, belly physics %.0f%%, weight %.0f lb",
           character_name(character), origin, body->shoulder_width, body->arms_out,
           body->arm_gap_no_muscle, body->arm_gap_with_muscle, body->belly_swing, body->weight);
}

} // namespace

std::string older_body_name(Character character) {
    return std::string(character_word(character)) + "_fat_max.ini";
}

// Older body files could put a first control up to 3; these stay at 1.5.
void cap_older_body(BodyShape& shape, Character character, ReadNotes* notes) {
    for (const SliderRow& row : slider_rows()) {
        const auto held = shape.find(row.key);
        if (held == shape.end())
            continue;
        // The cap is the slider value that brings the control to 1.5. With a base of 0.7 it is
        // round(0.8 * 100) = 80, so a stored 200 becomes 80 and a stored 60 stays.
        const float cap = std::round((1.5f - base_value(character, row.first)) * 100.0f);
        // Compared before the value is lowered, so only a value that really changes gets a note.
        if (held->second > cap && notes != nullptr)
            notes->about(std::string(character_word(character)) + "." + row.key,
                         "capped in an older body file, taken as " + general_text(cap));
        held->second = std::min(held->second, cap);
    }
}

FoundBody find_body(Character character, const std::string& data_folder, const LogSink& log,
                    const NotesOfFile& notes_of) {
    // The candidates are tried in order: the saved body, the older file, the default. Each is
    // loaded only when the one before it failed, and each has its notes asked for under its own
    // file name.
    const std::string saved_name = saved_body_name(character);
    LoadedBody saved = load_body_file(data_path(data_folder, saved_name), character, nullptr,
                                      notes_for(notes_of, saved_name));
    if (saved.ok)
        return {std::move(saved.shape), "own"};
    const std::string older_name = older_body_name(character);
    // Held in a variable because the capping below adds to the same notes as the load.
    ReadNotes* older_notes = notes_for(notes_of, older_name);
    LoadedBody older =
        load_body_file(data_path(data_folder, older_name), character, nullptr, older_notes);
    if (older.ok) {
        cap_older_body(older.shape, character, older_notes);
        return {std::move(older.shape)};
    }
    const std::string default_name = std::string("defaults\\") + default_body_name(character);
    LoadedBody fallback = load_body_file(data_path(data_folder, default_name), character, nullptr,
                                         notes_for(notes_of, default_name));
    if (!fallback.ok)
        log_to(log, "shape file missing: defaults\\%s", default_body_name(character));
    // When the default fails too, the shape is whatever that load left; load_bodies skips its log
    // line for an empty one.
    return {std::move(fallback.shape)};
}

CharacterBody& character_body(Character character) {
    static PerCharacter<CharacterBody> bodies;
    // Every value other than jason picks Lucia's entry, so an unexpected enum value still lands on
    // an existing body.
    return bodies[character == Character::jason ? Character::jason : Character::lucia];
}

std::shared_ptr<const MaxBody> max_body_of(Character character) {
    return character_body(character).max_body.load();
}

void update_max_body(Character character) {
    CharacterBody& body = character_body(character);
    // A complete new object is built before the pointer is replaced. A reader that took the old
    // pointer through max_body_of keeps a whole, unchanged body for as long as it holds it.
    body.max_body.store(std::make_shared<const MaxBody>(derive_max_body(character, body.shape)));
}

bool save_body(Character character, const std::string& data_folder, const LogSink& log) {
    // Fails when the folder is there already, as it mostly is.
    platform::make_folder(data_path(data_folder, "presets"));
    CharacterBody& body = character_body(character);
    const bool saved = write_whole_file(data_path(data_folder, saved_body_name(character)),
                                        write_body_file(character, body.shape));
    // Cleared whether or not the write succeeded; the caller learns of a failure from the return
    // value.
    body.save_pending.store(false);
    if (saved)
        log_to(log, "%s's body saved", character_name(character));
    else
        log_to(log, "%s's body could not be saved", character_name(character));
    return saved;
}

void load_bodies(const std::string& data_folder, Switches& switches, const LogSink& log) {
    for (Character character : kCharacters) {
        FoundBody found = find_body(character, data_folder, log);
        CharacterBody& body = character_body(character);
        body.shape = std::move(found.shape);
        // Has to follow the new shape and come before the log line, which reads the derived body.
        update_max_body(character);
        // A body just loaded counts as having nothing to save, even one that was capped on the way
        // in.
        body.save_pending.store(false);
        if (!body.shape.empty())
            log_loaded_body(character, found.origin, log);
    }
    // Once for both characters, when their shapes and derived bodies are all in place.
    update_stage_weight_factors(switches);
}

} // namespace ampleform
