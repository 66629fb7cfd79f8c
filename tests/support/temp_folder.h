// A folder of its own under the system's temporary directory for one test,
// removed with everything in it when the test ends.
#pragma once

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>

namespace ampleform::testing {

class TempFolder {
  public:
    TempFolder() {
        std::random_device random;
        do {
            path_ = std::filesystem::temp_directory_path() /
                    ("ampleform_test_" + std::to_string(random()));
        } while (!std::filesystem::create_directory(path_));
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The folder as the host names a data folder: ending in a separator.
    std::string data_folder() const { return (path_ / "").string(); }
    // Names join as narrow text, as the plug-in joins them: on Windows a
    // std::filesystem path reads a name beyond ASCII in another code page
    // than fopen does.
    std::string file(std::string_view name) const { return data_folder() + std::string(name); }

    // Writes bytes exactly as given (binary mode); returns the file's path.
    std::string write(std::string_view name, std::string_view bytes) const {
        const std::string file_path = file(name);
        std::FILE* out = std::fopen(file_path.c_str(), "wb");
        if (out != nullptr) {
            std::fwrite(bytes.data(), 1, bytes.size(), out);
            std::fclose(out);
        }
        return file_path;
    }

    // The file's bytes, or an empty string when it cannot be read.
    std::string read(std::string_view name) const {
        std::string bytes;
        std::FILE* in = std::fopen(file(name).c_str(), "rb");
        if (in == nullptr) {
            return bytes;
        }
        char chunk[4096];
        std::size_t got = 0;
        while ((got = std::fread(chunk, 1, sizeof chunk, in)) > 0) {
            bytes.append(chunk, got);
        }
        std::fclose(in);
        return bytes;
    }

  private:
    std::filesystem::path path_;
};

} // namespace ampleform::testing
