/*
 * Reads and writes a character's body at Max as settings text. The three loaders form a chain: the
 * file's text goes to the text loader, its parsed settings to the settings loader, which walks the
 * character's lines, looks each key up in an index of the catalogue and stores the value within
 * its limits. The older gap keys are read after that, since they count only when the newer ones
 * are absent. Writing goes the other way and puts down only the settings the shape holds.
 */
#include "shapes/shape_file.h"

#include "persist/settings_reader.h"
#include "persist/whole_file.h"
#include "shapes/base_body.h"
#include "stages/stage_names.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <string_view>

namespace ampleform {
namespace {

// The lines of one character in a settings map: its word, a full stop, the
// key. They lie together in the map's order, so they are walked once instead
// of looked up setting by setting.
class CharacterLines {
  public:
    // Keeps a reference to the settings, which must outlive this object. The full stop is part of
    // the prefix, so a character word that merely begins with this one does not match.
    CharacterLines(const SettingsMap& settings, Character character)
        : settings_(settings), prefix_(std::string(character_word(character)) + ".") {}

    // Calls take(key, value, line key) for each line: the key without the
    // word, and the line's own key.
    template <typename Take>
    void for_each(Take take) const {
        // lower_bound lands on the first key not below the prefix, and the walk ends at the first
        // key without it. The views handed to take point into the map's own keys and hold only as
        // long as the map does.
        for (auto line = settings_.lower_bound(prefix_);
             line != settings_.end() && line->first.starts_with(prefix_); ++line)
            take(std::string_view(line->first).substr(prefix_.size()), line->second,
                 std::string_view(line->first));
    }

    // The result points into the settings map; null when the character has no such line.
    const std::string* find(std::string_view key) const {
        const auto found = settings_.find(line_key(key));
        return found != settings_.end() ? &found->second : nullptr;
    }
    // The key of the setting's line in the file.
    std::string line_key(std::string_view key) const { return prefix_ + std::string(key); }

  private:
    const SettingsMap& settings_;
    std::string prefix_;
};

// A setting of the catalogue: a body slider or a range row.
struct CatalogueRow {
    // One of the two is set in each index entry: slider keys start with "body." and range keys do
    // not, so no key is in both tables.
    const SliderRow* slider = nullptr;
    const RangeRow* range = nullptr;
};

// Built on the first call and shared from then on. Its keys and pointers refer to the catalogue's
// static tables, so they stay valid for the whole run.
const std::map<std::string_view, CatalogueRow>& catalogue_index() {
    static const std::map<std::string_view, CatalogueRow> index = [] {
        std::map<std::string_view, CatalogueRow> rows;
        for (const SliderRow& row : slider_rows())
            rows[row.key].slider = &row;
        for (const RangeRow& row : range_rows())
            rows[row.key].range = &row;
        return rows;
    }();
    return index;
}

// A value within [low, high]; NaN and infinite values are not taken at all.
void store_within(BodyShape& shape, const std::string& text, const char* key, float low, float high,
                  ReadNotes* notes, std::string_view line_key) {
    const float value = parse_real(text);
    // Skipping leaves the key out of the shape, so it reads as its default later, and a file with
    // nothing but such lines counts as not loaded.
    if (!std::isfinite(value)) {
        if (notes != nullptr)
            notes->about(line_key, "not a finite number, skipped");
        return;
    }
    // For "physics.belly", which runs from 0 to 200, a line of 300 is kept as 200 and the notes
    // are told that the value was changed.
    const float kept = std::clamp(value, low, high);
    shape[key] = kept;
    if (notes != nullptr)
        notes->number(line_key, real_fit(text), kept != value, general_text(kept));
}

// True for the two arm gap rows alone, the ones whose default is the marker. For other rows -11 is
// an ordinary number to be clamped.
bool takes_never_pushed_marker(const RangeRow& row) {
    return row.default_value == kNeverPushedMarker;
}

// The row must have a slider or a range, as every entry of the index does. A slider's lower limit
// depends on the character, while a range row brings both its limits.
void store_setting(BodyShape& shape, const CatalogueRow& row, const std::string& text,
                   Character character, ReadNotes* notes, std::string_view line_key) {
    if (row.slider != nullptr) {
        store_within(shape, text, row.slider->key,
                     static_cast<float>(lowest_body_value(character, *row.slider)),
                     kHighestBodyValue, notes, line_key);
    } else if (takes_never_pushed_marker(*row.range) && parse_real(text) == kNeverPushedMarker) {
        // Stored without clamping, because the arm gaps' file range starts at -10: clamped, -11
        // would become -10 and turn "never pushed" into a real gap. A line of -12 is no marker and
        // does become -10.
        shape[row.range->key] = kNeverPushedMarker;
        if (notes != nullptr)
            notes->taken(line_key);
    } else {
        store_within(shape, text, row.range->key, row.range->file_min, row.range->file_max, notes,
                     line_key);
    }
}

// Added to "fit.hips_gap" these give the older keys, and added to "fit.arm_gap" the keys that
// replace them.
constexpr const char* kOldGapSuffixes[] = {"", "_no_muscle"};

// Expects the shape to hold at least one of the newer gap keys; when it holds both, the note names
// "fit.arm_gap".
void note_old_gap_keys_skipped(const BodyShape& shape, const CharacterLines& lines,
                               ReadNotes& notes) {
    const char* given = shape.contains("fit.arm_gap") ? "fit.arm_gap" : "fit.arm_gap_no_muscle";
    for (const std::string suffix : kOldGapSuffixes)
        if (lines.find("fit.hips_gap" + suffix) != nullptr)
            notes.about(lines.line_key("fit.hips_gap" + suffix),
                        std::string("an older key, skipped since the file gives ") + given);
}

// Files from before the arm gaps had "fit.hips_gap": -16 and -41 meant off.
void read_old_gap_keys(BodyShape& shape, const CharacterLines& lines, ReadNotes* notes) {
    // One newer key is enough to set both older ones aside, so the two generations are never mixed
    // in one shape.
    if (shape.contains("fit.arm_gap") || shape.contains("fit.arm_gap_no_muscle")) {
        if (notes != nullptr)
            note_old_gap_keys_skipped(shape, lines, *notes);
        return;
    }
    for (const std::string suffix : kOldGapSuffixes) {
        const std::string* text = lines.find("fit.hips_gap" + suffix);
        if (text == nullptr)
            continue;
        const float old_gap = parse_real(*text);
        const std::string key = "fit.arm_gap" + suffix;
        // Only the two off values carry over; other numbers become 0, where arm and skin touch. So
        // -16 gives -11 and 5 gives 0. If only the key without the suffix is there, the gap
        // without muscle stays absent and shown_value lets it follow the other.
        const float gap = old_gap == -16.0f || old_gap == -41.0f ? kNeverPushedMarker : 0.0f;
        shape[key] = gap;
        if (notes != nullptr)
            notes->about(lines.line_key("fit.hips_gap" + suffix),
                         "an older key, taken as " + key + "=" + general_text(gap));
    }
}

// Ample for a line: the longest catalogue key has 24 characters and %g stays short. A longer line
// would be cut by snprintf and lose its line end.
constexpr std::size_t kLineBuffer = 96;

void append_comment(std::string& text, const char* comment) {
    text += comment;
    text += "\r\n";
}

// A key the shape lacks gets no line, so reading the file back leaves it absent and its default
// still applies. %g writes up to six significant digits and no trailing zeros: 80 comes out as
// "80", 0.25 as "0.25".
void append_value(std::string& text, const BodyShape& shape, const char* word, const char* key) {
    const auto held = shape.find(key);
    if (held == shape.end())
        return;
    char line[kLineBuffer];
    std::snprintf(line, sizeof line, "%s.%s=%g\r\n", word, key, static_cast<double>(held->second));
    text += line;
}

} // namespace

LoadedBody load_body_file(const std::string& path, Character character, std::string* name_out,
                          ReadNotes* notes) {
    const std::optional<std::string> text = read_whole_file(path);
    if (!text) {
        // Cleared here too, so the caller is not left with the name of a file read earlier.
        if (name_out != nullptr)
            name_out->clear();
        return {};
    }
    return load_body_text(*text, character, name_out, notes);
}

LoadedBody load_body_text(std::string_view text, Character character, std::string* name_out,
                          ReadNotes* notes) {
    return load_body_settings(parse_settings_text(text, notes), character, name_out, notes);
}

LoadedBody load_body_settings(const SettingsMap& settings, Character character,
                              std::string* name_out, ReadNotes* notes) {
    const CharacterLines lines(settings, character);
    LoadedBody loaded;
    lines.for_each([&](std::string_view key, const std::string& value, std::string_view line_key) {
        // Keys the catalogue does not know, the older gap keys among them, are passed over here
        // without a note.
        const auto row = catalogue_index().find(key);
        if (row != catalogue_index().end())
            store_setting(loaded.shape, row->second, value, character, notes, line_key);
    });
    // Has to follow the walk above, which shows whether the file gave a newer gap key, and come
    // before ok is set, so that a file with only older gap keys still counts as loaded.
    read_old_gap_keys(loaded.shape, lines, notes);
    if (name_out != nullptr) {
        // The name belongs to the whole file: its key carries no character word, so the walk over
        // the character's lines does not meet it.
        const auto name = settings.find("name");
        *name_out = name != settings.end() ? name->second : std::string();
        if (notes != nullptr)
            notes->taken("name");
    }
    loaded.ok = !loaded.shape.empty();
    return loaded;
}

// The comment lines are written even when no value follows them. No name= line is written, so
// reading the text back gives an empty name. Sliders come from the catalogue, but the range
// settings are listed by key here: a new range row must be added to one of these lists or it will
// not be saved.
std::string write_body_file(Character character, const BodyShape& shape) {
    const char* word = character_word(character);
    std::string text = "# Ampleform: the body of ";
    text += character_name(character);
    text += " at Max. Written by Body Shapes in the addon's menu.\r\n";
    append_comment(text, "# After a change by hand: Tools > Reload Settings Files.");
    append_comment(text, "# Body, percent, on top of the character's own.");
    for (const SliderRow& row : slider_rows())
        append_value(text, shape, word, row.key);
    append_comment(text, "# Face fat, percent: cheeks, jaw (jowls), chin (double chin). 0 is "
                         "none, up to 200.");
    for (const char* key : {"face.cheeks", "face.jaw", "face.chin", "fit.shoulder_w"})
        append_value(text, shape, word, key);
    append_comment(text, "# How much further than usual the arms hang away from the body, in "
                         "degrees (0 to 30). It is a minimum: arms the game holds further out "
                         "stay there. 0: as in the game.");
    append_value(text, shape, word, "fit.arms_out");
    append_comment(text, "# Keeps the arms out of hips, butt and thighs: an arm that comes closer "
                         "to the skin than this is pushed out softly. In centimetres,");
    append_comment(text, "# -10 to 15. 0: they touch. Higher: more room between them. Below 0: "
                         "the arm may sink in first. -11, or no row: nothing is pushed.");
    append_comment(text,
                   "# arm_gap: Muscle at Medium or higher. arm_gap_no_muscle: Muscle at Low.");
    for (const char* key : {"fit.arm_gap", "fit.arm_gap_no_muscle"})
        append_value(text, shape, word, key);
    append_comment(text,
                   "# How the belly swings (percent), and the weight in the pause menu (pounds).");
    for (const char* key :
         {"physics.belly", "physics.belly_soft", "physics.belly_rest", "stats.weight"})
        append_value(text, shape, word, key);
    return text;
}

} // namespace ampleform
