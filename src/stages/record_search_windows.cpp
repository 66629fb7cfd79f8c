#include "stages/record_search.h"

#include "game/fault_guard.h"
#include "game/guarded_memory.h"
#include "game/layout.h"
#include "stages/writable_regions.h"

#include <algorithm>
#include <windows.h>

namespace ampleform {
namespace {

bool owner_names(std::uintptr_t pointer_at, std::uint32_t identity) {
    for (const std::size_t distance : kOwnerIdentityDistances) {
        std::uint32_t found = 0;
        if (pointer_at - distance > kLowestPointer &&
            safe_read(pointer_at - distance, &found, sizeof found) && found == identity)
            return true;
    }
    return false;
}

// A chunk of the game's memory, read where it lies.
std::span<const std::byte> in_place(const AddressRange& chunk) {
    return {reinterpret_cast<const std::byte*>(chunk.begin), chunk.end - chunk.begin};
}

// Each chunk is scanned in place under the fault guard: a chunk freed or
// guarded since the walk saw it faults, and its scan is abandoned with
// nothing to undo. A scan writes only into the search's own memory, past
// what is kept, and what it found counts once it has come back.
struct ShapeScan {
    AddressRange chunk;
    const SearchWindow& window;
    std::span<RecordShape> out;
    std::size_t found = 0;
};

void scan_for_shapes(void* data) {
    ShapeScan& scan = *static_cast<ShapeScan*>(data);
    scan.found = find_record_shapes(in_place(scan.chunk), scan.chunk.begin, scan.window, scan.out);
}

struct OwnerScan {
    AddressRange chunk;
    std::span<const std::uint64_t> headers;
    std::span<OwnerPointer> out;
    std::size_t found = 0;
};

void scan_for_owners(void* data) {
    OwnerScan& scan = *static_cast<OwnerScan*>(data);
    scan.found =
        find_owner_pointers(in_place(scan.chunk), scan.chunk.begin, scan.headers, scan.out);
}

} // namespace

// The search's own memory, which the walk leaves out: what it holds would
// otherwise be found as candidates and owners of their own.
struct RecordSearch::Space {
    RecordShape candidates[kCandidateRoomInSearch];
    // The headers of the candidates an owner may point at, ascending, and
    // the identity of each.
    std::uint64_t headers[kCandidateRoomInSearch];
    std::uint32_t header_identities[kCandidateRoomInSearch];
    OwnerPointer owners[kOwnerMatchesPerChunk];
};

RecordSearch::RecordSearch(const SearchWindow& window, const std::atomic<bool>& stop)
    : window_(window), stop_(stop),
      space_(static_cast<Space*>(
          VirtualAlloc(nullptr, sizeof(Space), MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE))) {}

RecordSearch::~RecordSearch() {
    if (space_ != nullptr)
        VirtualFree(space_, 0, MEM_RELEASE);
}

std::uint64_t RecordSearch::run(const AddressRange& range, SearchResults& results) {
    if (!ready())
        return 0;
    const std::size_t candidates = find_candidates(range);
    if (candidates > 0 && !stopped())
        find_owners(range, candidates, results);
    return candidates;
}

AddressRange RecordSearch::own_memory() const {
    const auto begin = reinterpret_cast<std::uintptr_t>(space_);
    return {begin, begin + sizeof(Space)};
}

std::size_t RecordSearch::find_candidates(const AddressRange& range) {
    Space& space = *space_;
    std::size_t kept = 0;
    WritableRegions regions(range, own_memory());
    while (!stopped() && kept < kCandidateLimit) {
        const std::optional<AddressRange> region = regions.next();
        if (!region)
            break;
        for (std::size_t k = 0; !stopped(); ++k) {
            const std::optional<AddressRange> chunk = candidate_chunk(*region, k);
            if (!chunk)
                break;
            ShapeScan scan{
                *chunk, window_, {space.candidates + kept, kCandidateRoomInSearch - kept}};
            if (!guarded_invoke(scan_for_shapes, &scan))
                continue;
            // Chunks overlap, and each gives its candidates in address order:
            // one not above the last kept was kept already.
            std::size_t end = kept;
            for (std::size_t i = kept; i < kept + scan.found; ++i) {
                const RecordShape shape = space.candidates[i];
                if (end > 0 && shape.at <= space.candidates[end - 1].at)
                    continue;
                space.candidates[end++] = shape;
            }
            kept = end;
        }
    }
    return kept;
}

void RecordSearch::find_owners(const AddressRange& range, std::size_t candidates,
                               SearchResults& results) {
    Space& space = *space_;
    std::size_t count = 0;
    for (std::size_t i = 0; i < candidates; ++i) {
        const std::uint64_t header = space.candidates[i].at - kRecordHeaderSize;
        if (header > kLowestPointer && header <= kHighestOwnedHeader) {
            space.headers[count] = header;
            space.header_identities[count] = space.candidates[i].identity;
            ++count;
        }
    }
    if (count == 0)
        return;
    const std::span<const std::uint64_t> headers(space.headers, count);

    WritableRegions regions(range, own_memory());
    while (!stopped()) {
        const std::optional<AddressRange> region = regions.next();
        if (!region)
            break;
        for (std::size_t k = 0; !stopped(); ++k) {
            const std::optional<AddressRange> chunk = owner_chunk(*region, k);
            if (!chunk)
                break;
            OwnerScan scan{*chunk, headers, space.owners};
            if (!guarded_invoke(scan_for_owners, &scan))
                continue;
            for (std::size_t m = 0; m < scan.found; ++m) {
                const OwnerPointer& pointer = space.owners[m];
                const std::size_t index =
                    std::lower_bound(headers.begin(), headers.end(), pointer.header) -
                    headers.begin();
                const std::uint32_t identity = space.header_identities[index];
                std::uint64_t header_value = 0;
                if (!owner_names(pointer.at, identity) ||
                    !safe_read(pointer.header, &header_value, sizeof header_value))
                    continue;
                // A later owner replaces an earlier one.
                results.found[character_of_identity(identity)] = {
                    pointer.header + kRecordHeaderSize, header_value};
            }
        }
    }
}

SearchResults search_for_records(const SearchRequest& request, const std::atomic<bool>& stop) {
    SearchResults results;
    RecordSearch search(request.window, stop);
    if (const std::optional<AddressRange> around = hint_search_range(request.hint)) {
        results.candidates = search.run(*around, results);
        results.from_hint = true;
    }
    const bool found =
        request.character != Character::none && results.found[request.character].address != 0;
    if (!found && !stop.load(std::memory_order_acquire)) {
        results = {};
        results.candidates = search.run(all_memory(), results);
    }
    return results;
}

AddressRange all_memory() {
    SYSTEM_INFO system{};
    GetSystemInfo(&system);
    return {kLowestPointer,
            reinterpret_cast<std::uintptr_t>(system.lpMaximumApplicationAddress) + 1};
}

} // namespace ampleform
