#include "folder_check.h"

#include "clothes/garments_file.h"
#include "faces/face_file.h"
#include "persist/saves_file.h"
#include "persist/settings_reader.h"
#include "persist/state_file.h"
#include "persist/whole_file.h"
#include "platform/files.h"
#include "shapes/bodies.h"
#include "shapes/data_path.h"
#include "shapes/ready_made_bodies.h"

#include <algorithm>
#include <map>
#include <set>

namespace ampleform::tool {
namespace {

// The notes of each file, by its name in the data folder.
class FolderNotes {
  public:
    ReadNotes& of(const std::string& name) { return notes_[name]; }

    // The files with notes, in the order the plug-in's files are listed.
    std::vector<FileCheck> checks() const {
        std::vector<FileCheck> checks;
        for (const auto& [name, notes] : notes_)
            if (std::vector<ReadNote> file_notes = notes.notes(); !file_notes.empty())
                checks.push_back({name, std::move(file_notes)});
        std::stable_sort(checks.begin(), checks.end(), [](const FileCheck& a, const FileCheck& b) {
            return rank_of(a.name) < rank_of(b.name);
        });
        return checks;
    }

  private:
    // The state, the save slots, the garments, the saved bodies, the older
    // bodies, the ready-made bodies, the faces.
    static int rank_of(const std::string& name) {
        constexpr const char* kFirstFiles[] = {"state.ini", "saves.ini", "garments.ini"};
        for (int rank = 0; rank < 3; ++rank)
            if (name == kFirstFiles[rank])
                return rank;
        if (name.starts_with("presets\\"))
            return 3;
        if (name.starts_with("defaults\\"))
            return 5;
        return name == kFaceFileName ? 6 : 4;
    }

    std::map<std::string, ReadNotes> notes_;
};

class DataFolder {
  public:
    explicit DataFolder(const std::string& folder) : folder_(folder) {}

    std::string path(const std::string& name) const { return data_path(folder_, name); }
    bool has(const std::string& name) const { return !platform::find_files(path(name)).empty(); }
    std::optional<std::string> text(const std::string& name) const {
        return read_whole_file(path(name));
    }
    const std::string& folder() const { return folder_; }

  private:
    std::string folder_;
};

// A file the plug-in reads whole and takes from its text.
void check_settings_file(FolderNotes& notes, const DataFolder& folder, const std::string& name,
                         void (*read)(std::string_view text, ReadNotes& notes)) {
    if (const std::optional<std::string> text = folder.text(name))
        read(*text, notes.of(name));
    else if (folder.has(name))
        notes.of(name).about_file("cannot be opened: the plug-in reads it as empty");
}

void check_settings_files(FolderNotes& notes, const DataFolder& folder) {
    check_settings_file(notes, folder, "state.ini", [](std::string_view text, ReadNotes& notes) {
        StoredState state;
        read_state_text(text, state, &notes);
    });
    check_settings_file(notes, folder, "saves.ini", [](std::string_view text, ReadNotes& notes) {
        read_saves_text(text, &notes);
    });
    check_settings_file(notes, folder, "garments.ini", [](std::string_view text, ReadNotes& notes) {
        garments_from_settings(parse_settings_text(text, &notes), &notes);
    });
}

// Why a file the plug-in tried for a character's body was not taken; empty
// for a file that is not there, which the plug-in passes over.
std::string why_not_taken(const DataFolder& folder, const std::string& name, Character character) {
    if (!folder.has(name))
        return "";
    if (!folder.text(name))
        return "cannot be opened";
    return std::string("no lines for ") + character_name(character);
}

// Each character's body at Max: the saved body, else the older body file,
// else the default body, as the plug-in looks for it at start-up.
void check_bodies(FolderNotes& notes, const DataFolder& folder) {
    for (const Character character : kCharacters) {
        std::vector<std::string> tried;
        const NotesOfFile notes_of = [&](const std::string& name) {
            tried.push_back(name);
            return &notes.of(name);
        };
        const bool found = !find_body(
                                character, folder.folder(), [](const char*) {}, notes_of)
                                .shape.empty();
        const std::string whose = std::string(character_name(character)) + "'s body";
        for (std::size_t at = 0; at < tried.size(); ++at) {
            const bool last = at + 1 == tried.size();
            if (last && found)
                continue;
            std::string why = why_not_taken(folder, tried[at], character);
            if (last && !found) {
                why = (why.empty() ? std::string("not there") : why) + ": " +
                      character_name(character) +
                      " has no body at Max, and from Chubby 1 on the game's body stands";
            } else if (!why.empty()) {
                why += ", so it is not taken as " + whose;
            }
            if (!why.empty())
                notes.of(tried[at]).about_file(why);
        }
        const std::string older = older_body_name(character);
        if (found && std::find(tried.begin(), tried.end(), older) == tried.end() &&
            folder.has(older))
            notes.of(older).about_file("not read: " + whose + " comes from " + tried.back());
    }
}

// The ready-made bodies that Load a Default offers: every defaults\*.ini with
// lines for the character, up to the list's length.
void check_ready_made_bodies(FolderNotes& notes, const DataFolder& folder) {
    std::set<std::string> read;
    const NotesOfFile notes_of = [&](const std::string& name) {
        read.insert(name);
        return &notes.of(name);
    };
    std::set<std::string> offered;
    for (const Character character : kCharacters)
        for (const ReadyMadeBody& body :
             list_ready_made_bodies(character, folder.folder(), notes_of))
            offered.insert(body.file_name);
    for (const platform::FoundFile& file : platform::find_files(folder.path("defaults\\*.ini"))) {
        const std::string name = "defaults\\" + file.name;
        if (file.folder || offered.contains(file.name))
            continue;
        if (!read.contains(name))
            notes.of(name).about_file("not read: Load a Default offers " +
                                      std::to_string(kMostReadyMadeBodies) + " bodies at most");
        else if (!folder.text(name))
            notes.of(name).about_file("cannot be opened, so Load a Default does not offer it");
        else
            notes.of(name).about_file("no lines for Jason or Lucia, so Load a Default does not "
                                      "offer it");
    }
}

// Without faces.bin the faces stay the game's, as a folder without it means
// them to: only a faces.bin that is there can be wrong.
void check_faces(FolderNotes& notes, const DataFolder& folder, std::vector<std::string>& absent) {
    if (!folder.has(kFaceFileName)) {
        absent.push_back(std::string(kFaceFileName) + ": not there: faces keep their own shape");
        return;
    }
    FaceRecords records;
    read_face_file(folder.path(kFaceFileName), records, &notes.of(kFaceFileName));
}

} // namespace

std::optional<FolderCheck> check_data_folder(const std::string& data_folder) {
    const DataFolder folder(data_folder);
    // A folder lists itself as ".".
    if (platform::find_files(folder.path("*")).empty())
        return std::nullopt;
    FolderNotes notes;
    check_settings_files(notes, folder);
    check_bodies(notes, folder);
    check_ready_made_bodies(notes, folder);
    FolderCheck check;
    check_faces(notes, folder, check.absent);
    check.files = notes.checks();
    return check;
}

} // namespace ampleform::tool
