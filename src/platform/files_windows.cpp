/*
 * Carries out the file calls with ANSI Win32 functions and the C runtime.
 */
#include "platform/files.h"

#include <io.h>
#include <windows.h>

namespace ampleform::platform {

bool make_folder(const std::string& path) {
    return CreateDirectoryA(path.c_str(), nullptr) != 0;
}

bool replace_file(const std::string& from, const std::string& to) {
    // No flag allows copying, so a move to another volume fails instead of turning into a copy
    // that could stop half way.
    return MoveFileExA(from.c_str(), to.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

// fflush comes first because _commit reaches only bytes that have left the stream's own buffer.
bool flush_to_disk(std::FILE* file) {
    // _commit is the C runtime's FlushFileBuffers on the stream's handle.
    return std::fflush(file) == 0 && _commit(_fileno(file)) == 0;
}

std::vector<FoundFile> find_files(const std::string& pattern) {
    std::vector<FoundFile> found;
    WIN32_FIND_DATAA entry;
    const HANDLE search = FindFirstFileA(pattern.c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE)
        return found;
    // FindFirstFileA has already filled the first entry.
    do {
        found.push_back(
            {entry.cFileName, (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    } while (FindNextFileA(search, &entry));
    FindClose(search);
    return found;
}

} // namespace ampleform::platform
