/*
 * Makes a randomly named folder under the temporary folder, copies the sources into it and deletes
 * it with the object.
 */
#include "data_folder_copy.h"

#include <random>
#include <stdexcept>
#include <system_error>

namespace standin::demo {
namespace {

namespace fs = std::filesystem;

fs::path fresh_folder() {
    std::random_device random;
    fs::path folder;
    // create_directory returns false when the folder already exists, so a taken name leads to
    // another draw; other failures throw.
    do {
        folder = fs::temp_directory_path() / ("ampleform_demo_" + std::to_string(random()));
    } while (!fs::create_directory(folder));
    return folder;
}

void copy_contents(const std::vector<fs::path>& sources, const fs::path& target) {
    for (const fs::path& source : sources) {
        if (!fs::is_directory(source)) {
            throw std::runtime_error("no such data folder: " + source.string());
        }
        fs::copy(source, target,
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }
}

void remove_folder(const fs::path& folder) {
    // Given an error code, remove_all reports a failed removal there instead of throwing, which
    // suits the destructor.
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

} // namespace

DataFolderCopy::DataFolderCopy(const std::vector<fs::path>& sources) : path_(fresh_folder()) {
    // The destructor doesn't run when the constructor throws, so a half-filled folder is removed
    // here.
    try {
        copy_contents(sources, path_);
    } catch (...) {
        remove_folder(path_);
        throw;
    }
}

DataFolderCopy::~DataFolderCopy() {
    remove_folder(path_);
}

} // namespace standin::demo
