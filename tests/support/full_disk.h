// A disk that fills up, standing in for the system's under every whole-file
// write while it lives: it takes the first bytes of a write as far as its room
// goes and refuses the rest, as a full disk does.
#pragma once

#include "persist/whole_file.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string_view>

namespace ampleform::testing {

class FullDisk {
  public:
    // Room for this many bytes in each write.
    explicit FullDisk(std::size_t room) { room_ = room; }

  private:
    static bool write(std::FILE* file, std::string_view bytes) {
        const std::string_view taken = bytes.substr(0, std::min(room_, bytes.size()));
        return write_to_disk(file, taken) && taken.size() == bytes.size();
    }

    static inline std::size_t room_ = 0;
    StandInDisk disk_{&write};
};

} // namespace ampleform::testing
