/*
 * Joins the data folder and a relative name as plain text, adding no separator between them.
 */
#include "shapes/data_path.h"

#include <algorithm>

namespace ampleform {

std::string data_path(const std::string& data_folder, std::string_view relative) {
    std::string path = data_folder;
    // Replacement starts here, so backslashes within the folder's own text are kept.
    const std::size_t start = path.size();
    path += relative;
    if (!data_folder.empty() && data_folder.back() == '/')
        std::replace(path.begin() + static_cast<std::ptrdiff_t>(start), path.end(), '\\', '/');
    return path;
}

} // namespace ampleform
