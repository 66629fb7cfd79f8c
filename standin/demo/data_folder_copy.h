// The demo's data folder: a fresh folder under the system's temporary folder
// holding copies of the prepared folders, removed when the demo ends, so the
// plug-in never writes into the repository.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace standin::demo {

class DataFolderCopy {
  public:
    // Copies each source folder's contents in turn; a later folder's file
    // replaces an earlier one of the same name. Throws when a source is not a
    // folder or a copy fails.
    explicit DataFolderCopy(const std::vector<std::filesystem::path>& sources);
    ~DataFolderCopy();
    DataFolderCopy(const DataFolderCopy&) = delete;
    DataFolderCopy& operator=(const DataFolderCopy&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The folder as the host names a data folder: ending in a separator.
    std::string host_form() const { return (path_ / "").string(); }

  private:
    std::filesystem::path path_;
};

} // namespace standin::demo
