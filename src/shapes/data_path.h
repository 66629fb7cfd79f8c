// Paths inside the data folder. The plug-in names its files with backslashes
// ("presets\jason_14.ini"); where the data folder itself ends in another
// separator, its own separator takes their place.
#pragma once

#include <string>
#include <string_view>

namespace ampleform {

// The data folder (ending in a separator) followed by the relative path.
std::string data_path(const std::string& data_folder, std::string_view relative);

} // namespace ampleform
