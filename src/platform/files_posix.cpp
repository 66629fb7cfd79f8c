// The native build's file calls, so the portable code runs and is tested off
// Windows: the mask is matched here as the system's find-first call does it.
#include "platform/files.h"

#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace ampleform::platform {
namespace {

char lower_case(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool same_letter(char a, char b) {
    return lower_case(a) == lower_case(b);
}

// "*" takes any run of characters; every other character matches itself in
// either case.
bool matches(std::string_view name, std::string_view mask) {
    if (mask.empty())
        return name.empty();
    if (mask.front() == '*') {
        for (std::size_t skipped = 0; skipped <= name.size(); ++skipped)
            if (matches(name.substr(skipped), mask.substr(1)))
                return true;
        return false;
    }
    return !name.empty() && same_letter(name.front(), mask.front()) &&
           matches(name.substr(1), mask.substr(1));
}

bool is_folder(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

} // namespace

bool make_folder(const std::string& path) {
    return mkdir(path.c_str(), 0777) == 0;
}

// A rename is on the disk once its folder is synced. The rename itself has
// happened by then, so a folder that cannot be synced does not make it fail.
bool replace_file(const std::string& from, const std::string& to) {
    if (std::rename(from.c_str(), to.c_str()) != 0)
        return false;
    const std::size_t separator = to.rfind('/');
    const std::string folder = separator == std::string::npos ? "." : to.substr(0, separator + 1);
    const int listing = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (listing >= 0) {
        fsync(listing);
        close(listing);
    }
    return true;
}

bool flush_to_disk(std::FILE* file) {
    return std::fflush(file) == 0 && fsync(fileno(file)) == 0;
}

std::vector<FoundFile> find_files(const std::string& pattern) {
    std::vector<FoundFile> found;
    const std::size_t separator = pattern.rfind('/');
    const std::string folder =
        separator == std::string::npos ? std::string("./") : pattern.substr(0, separator + 1);
    const std::string_view mask =
        std::string_view(pattern).substr(separator == std::string::npos ? 0 : separator + 1);
    DIR* listing = opendir(folder.c_str());
    if (listing == nullptr)
        return found;
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        if (matches(name, mask))
            found.push_back({name, is_folder(folder + name)});
    }
    closedir(listing);
    return found;
}

} // namespace ampleform::platform
