/*
 * Prints what check_data_folder finds in a data folder and turns it into the exit status. The
 * folder name is completed first, then each note becomes one line through check_line, and the
 * number of notes decides between the two statuses for a readable folder.
 */
#include "check.h"

#include "folder_check.h"

#include <filesystem>

namespace ampleform::tool {
namespace {

// Where the tool lies beside the plug-in, its data folder is this one's.
constexpr const char* kDefaultFolder = "Ampleform";

bool ends_in_separator(const std::string& folder) {
    // back() on an empty string is undefined, so emptiness is tested first.
    return !folder.empty() && (folder.back() == '/' || folder.back() == '\\');
}

} // namespace

std::string check_line(const std::string& file_name, const ReadNote& note) {
    std::string line = file_name;
    // A note without a line number above 0 gives just "name: text".
    if (note.line > 0) {
        line += ':';
        line += std::to_string(note.line);
    }
    line += ": ";
    line += note.text;
    return line;
}

int run_check(const std::string& folder, std::ostream& out, std::ostream& err) {
    std::string data_folder = folder.empty() ? kDefaultFolder : folder;
    // check_data_folder expects the separator at the end. The cast is needed because the preferred
    // separator is a wide character on Windows.
    if (!ends_in_separator(data_folder))
        data_folder += static_cast<char>(std::filesystem::path::preferred_separator);
    const std::optional<FolderCheck> check = check_data_folder(data_folder);
    if (!check) {
        err << data_folder << ": the folder cannot be read\n";
        return kFolderUnreadable;
    }
    const std::vector<FileCheck>& files = check->files;
    std::size_t notes = 0;
    for (const FileCheck& file : files) {
        for (const ReadNote& note : file.notes)
            out << check_line(file.name, note) << '\n';
        notes += file.notes.size();
    }
    // Said, but not counted against the folder.
    for (const std::string& line : check->absent)
        out << line << '\n';
    if (notes == 0) {
        out << "Every file in " << data_folder << " is taken as written.\n";
        return kTakenAsWritten;
    }
    // Files without notes are not in the list, so three notes in two files read "3 things in 2
    // files".
    out << notes << (notes == 1 ? " thing" : " things") << " in " << files.size()
        << (files.size() == 1 ? " file" : " files") << " the plug-in will not take as written.\n";
    return kSomethingChanged;
}

} // namespace ampleform::tool
