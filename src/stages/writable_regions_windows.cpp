/*
 * Walks the process's memory with VirtualQuery, one region per step, and returns the parts to be
 * scanned. next_ is the only progress kept between calls.
 */
#include "stages/writable_regions.h"

#include <algorithm>
#include <windows.h>

namespace ampleform {
namespace {

bool is_scanned(const MEMORY_BASIC_INFORMATION& region) {
    if (region.State != MEM_COMMIT)
        return false;
    if ((region.Protect & (PAGE_GUARD | PAGE_NOCACHE | PAGE_WRITECOMBINE)) != 0)
        return false;
    return region.Protect == PAGE_READWRITE || region.Protect == PAGE_EXECUTE_READWRITE;
}

bool meets(const AddressRange& a, const AddressRange& b) {
    return a.begin < b.end && b.begin < a.end;
}

} // namespace

std::optional<AddressRange> WritableRegions::next() {
    while (next_ < range_.end) {
        MEMORY_BASIC_INFORMATION region{};
        if (VirtualQuery(reinterpret_cast<const void*>(next_), &region, sizeof region) == 0)
            break;
        const auto base = reinterpret_cast<std::uintptr_t>(region.BaseAddress);
        const std::uintptr_t end = base + region.RegionSize;
        if (end <= next_)
            break;
        // next_ may lie inside a region: from 0x1800 in one of 0x1000 to 0x3000, the part begins
        // at 0x1800.
        const AddressRange part{std::max(next_, base), std::min(end, range_.end)};
        next_ = end;
        if (is_scanned(region) && !meets({base, end}, skip_))
            return part;
    }
    // After a failed query too, later calls then return none at once.
    next_ = range_.end;
    return std::nullopt;
}

} // namespace ampleform
