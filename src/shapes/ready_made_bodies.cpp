#include "shapes/ready_made_bodies.h"

#include "shapes/data_path.h"
#include "shapes/shape_file.h"
#include "stages/stage_names.h"

#include <filesystem>

namespace ampleform {
namespace {

char upper_case(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

char lower_case(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The system's "*.ini" match: any name ending in ".ini", whatever its case.
bool is_ini_name(const std::string& name) {
    constexpr std::string_view ending = ".ini";
    if (name.size() < ending.size())
        return false;
    for (std::size_t i = 0; i < ending.size(); ++i)
        if (lower_case(name[name.size() - ending.size() + i]) != ending[i])
            return false;
    return true;
}

// The names of the files (not folders) in the folder, as the system lists them.
std::vector<std::string> ini_files_in(const std::string& folder) {
    std::vector<std::string> names;
    std::filesystem::path folder_path;
    try {
        folder_path = folder;
    } catch (...) {
        return names; // a folder name the system cannot take
    }
    std::error_code error;
    std::filesystem::directory_iterator entry(folder_path, error);
    for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
        std::error_code kind_error;
        if (entry->is_directory(kind_error))
            continue;
        std::string name;
        try {
            name = entry->path().filename().string();
        } catch (...) {
            continue; // a name the system cannot hand over as narrow text
        }
        if (is_ini_name(name))
            names.push_back(std::move(name));
    }
    return names;
}

} // namespace

std::string ready_made_name(Character character, const std::string& file_name) {
    std::string name = file_name.substr(0, file_name.rfind('.'));
    const std::string prefix = std::string(character_word(character)) + "_";
    if (name.starts_with(prefix))
        name.erase(0, prefix.size());
    bool word_start = true;
    for (char& c : name) {
        if (c == '_')
            c = ' ';
        if (word_start)
            c = upper_case(c);
        word_start = c == ' ';
    }
    return name;
}

std::vector<ReadyMadeBody> list_ready_made_bodies(Character character,
                                                  const std::string& data_folder) {
    std::vector<ReadyMadeBody> bodies;
    for (const std::string& file_name : ini_files_in(data_path(data_folder, "defaults"))) {
        if (bodies.size() == kMostReadyMadeBodies)
            break;
        std::string name;
        LoadedBody loaded =
            load_body_file(data_path(data_folder, "defaults\\" + file_name), character, &name);
        if (!loaded.ok)
            continue;
        if (name.empty())
            name = ready_made_name(character, file_name);
        if (name.size() > kLongestReadyMadeName)
            name.resize(kLongestReadyMadeName);
        bodies.push_back({std::move(name), std::move(loaded.shape)});
    }
    return bodies;
}

} // namespace ampleform
