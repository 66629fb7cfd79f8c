// The parts of the process's memory the record search reads: committed
// regions that are read-write or execute-read-write and neither guard,
// no-cache nor write-combine pages, in address order.
#pragma once

#include "stages/record_scan.h"

#include <optional>

namespace ampleform {

class WritableRegions {
  public:
    // The regions within range, leaving out any region that meets skip (the
    // search's own memory, a whole allocation of its own).
    WritableRegions(const AddressRange& range, const AddressRange& skip)
        : range_(range), skip_(skip), next_(range.begin) {}

    // The next region cut to the range; none at the end of the range or once
    // a region could not be queried.
    std::optional<AddressRange> next();

  private:
    AddressRange range_;
    AddressRange skip_;
    std::uintptr_t next_;
};

} // namespace ampleform
