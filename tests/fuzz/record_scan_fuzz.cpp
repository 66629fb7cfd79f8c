// Feeds arbitrary memory to both record scans: the first byte places the
// chunk against the scans' blocks (its address), the second gives the room
// for what they find, the next eight the search window. Each scan gives what
// a look at every word on its own gives, in the same order and cut at the
// same limit: the words with a record's shape and room for a record, and the
// values equal to a header. The headers are values the memory holds, so that
// some match.
#include "stages/record_scan.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using namespace ampleform;

constexpr std::uintptr_t kBase = 0x2'3450'0000;
constexpr std::size_t kHeaderPicks = 4;

template <typename T>
T at(const std::byte* bytes, std::size_t offset) {
    T value;
    std::memcpy(&value, bytes + offset, sizeof value);
    return value;
}

std::size_t first_aligned(std::uintptr_t address, std::size_t alignment) {
    return (alignment - address % alignment) % alignment;
}

void check_shapes(std::span<const std::byte> chunk, std::uintptr_t address,
                  const SearchWindow& window, std::size_t room) {
    std::vector<RecordShape> expected;
    const std::size_t limit = std::min(room, kCandidatesPerChunk);
    for (std::size_t offset = first_aligned(address, sizeof(std::uint32_t));
         offset + kCandidateRoom <= chunk.size() && expected.size() < limit;
         offset += sizeof(std::uint32_t)) {
        std::uint32_t words[kRecordShapeWords];
        std::memcpy(words, chunk.data() + offset, sizeof words);
        if (has_record_shape(words, window))
            expected.push_back({address + offset, words[0]});
    }
    std::vector<RecordShape> found(room);
    found.resize(find_record_shapes(chunk, address, window, found));
    if (!std::ranges::equal(found, expected, [](const RecordShape& a, const RecordShape& b) {
            return a.at == b.at && a.identity == b.identity;
        }))
        std::abort();
}

void check_owners(std::span<const std::byte> chunk, std::uintptr_t address, std::size_t room) {
    const std::size_t first = first_aligned(address, sizeof(std::uint64_t));
    std::vector<std::uint64_t> headers;
    if (first + sizeof(std::uint64_t) <= chunk.size()) {
        const std::size_t values = (chunk.size() - first) / sizeof(std::uint64_t);
        for (std::size_t pick = 0; pick < kHeaderPicks; ++pick) {
            const auto header = at<std::uint64_t>(
                chunk.data(), first + values * pick / kHeaderPicks * sizeof(std::uint64_t));
            if (header > kLowestPointer && header <= kHighestOwnedHeader)
                headers.push_back(header);
        }
    }
    std::ranges::sort(headers);
    headers.erase(std::unique(headers.begin(), headers.end()), headers.end());

    std::vector<OwnerPointer> expected;
    const std::size_t limit = headers.empty() ? 0 : std::min(room, kOwnerMatchesPerChunk);
    for (std::size_t offset = first;
         offset + sizeof(std::uint64_t) <= chunk.size() && expected.size() < limit;
         offset += sizeof(std::uint64_t)) {
        const auto value = at<std::uint64_t>(chunk.data(), offset);
        if (std::ranges::binary_search(headers, value))
            expected.push_back({address + offset, value});
    }
    std::vector<OwnerPointer> found(room);
    found.resize(find_owner_pointers(chunk, address, headers, found));
    if (!std::ranges::equal(found, expected, [](const OwnerPointer& a, const OwnerPointer& b) {
            return a.at == b.at && a.header == b.header;
        }))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t kSettings = 10;
    if (size < kSettings)
        return 0;
    const auto* bytes = reinterpret_cast<const std::byte*>(data);
    const std::uintptr_t address = kBase + data[0];
    const std::size_t room = data[1] + 16;
    const SearchWindow window{at<std::uint32_t>(bytes, 2), at<std::uint32_t>(bytes, 6)};
    const std::span<const std::byte> chunk(bytes + kSettings, size - kSettings);
    check_shapes(chunk, address, window, room);
    check_owners(chunk, address, room);
    return 0;
}
