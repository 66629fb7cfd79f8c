#include "stages/record_scan.h"

#include <algorithm>
#include <cstring>

namespace ampleform {
namespace {

// Words are looked at a block at a time: a block without either identity (or
// without a value in the headers' span) costs a few vector instructions.
constexpr std::size_t kShapeBlockWords = 16;
constexpr std::size_t kOwnerBlockWords = 8;

constexpr std::uint32_t kJasonIdentity = kRecordIdentity[Character::jason];
constexpr std::uint32_t kLuciaIdentity = kRecordIdentity[Character::lucia];

bool is_identity(std::uint32_t word) {
    return (word == kJasonIdentity) | (word == kLuciaIdentity);
}

std::size_t aligned_start(std::uintptr_t address, std::size_t alignment) {
    return (alignment - address % alignment) % alignment;
}

std::optional<AddressRange> chunk_start(const AddressRange& scan, std::size_t k) {
    if (scan.end <= scan.begin || k > (scan.end - scan.begin - 1) / kChunkSize)
        return std::nullopt;
    const std::uintptr_t start = scan.begin + k * kChunkSize;
    return AddressRange{start, std::min(scan.end, start + kChunkSize)};
}

} // namespace

std::optional<AddressRange> candidate_chunk(const AddressRange& scan, std::size_t k) {
    const std::optional<AddressRange> plain = chunk_start(scan, k);
    if (!plain)
        return std::nullopt;
    const std::uintptr_t begin = k == 0 ? plain->begin : plain->begin - kChunkLookBehind;
    const std::uintptr_t end =
        scan.end - plain->end > kChunkLookAhead ? plain->end + kChunkLookAhead : scan.end;
    return AddressRange{begin, end};
}

std::optional<AddressRange> owner_chunk(const AddressRange& scan, std::size_t k) {
    return chunk_start(scan, k);
}

std::size_t find_record_shapes(std::span<const std::byte> chunk, std::uintptr_t address,
                               const SearchWindow& window, std::span<std::uintptr_t> out) {
    const std::size_t limit = std::min(out.size(), kCandidatesPerChunk);
    if (chunk.size() < kCandidateRoom || limit == 0)
        return 0;
    const std::byte* bytes = chunk.data();
    // Starts past this one leave too little of the chunk for a record.
    const std::size_t last = chunk.size() - kCandidateRoom;
    std::size_t found = 0;

    const auto consider = [&](std::size_t offset) {
        std::uint32_t words[kRecordShapeWords];
        std::memcpy(words, bytes + offset, sizeof words);
        if (has_record_shape(words, window))
            out[found++] = address + offset;
        return found == limit;
    };

    constexpr std::size_t kBlockBytes = kShapeBlockWords * sizeof(std::uint32_t);
    std::size_t offset = aligned_start(address, sizeof(std::uint32_t));
    for (; offset + kBlockBytes <= last + sizeof(std::uint32_t); offset += kBlockBytes) {
        std::uint32_t block[kShapeBlockWords];
        std::memcpy(block, bytes + offset, sizeof block);
        bool any = false;
        for (const std::uint32_t word : block)
            any |= is_identity(word);
        if (!any)
            continue;
        for (std::size_t i = 0; i < kShapeBlockWords; ++i)
            if (is_identity(block[i]) && consider(offset + i * sizeof(std::uint32_t)))
                return found;
    }
    for (; offset <= last; offset += sizeof(std::uint32_t)) {
        std::uint32_t word;
        std::memcpy(&word, bytes + offset, sizeof word);
        if (is_identity(word) && consider(offset))
            return found;
    }
    return found;
}

std::size_t find_owner_pointers(std::span<const std::byte> chunk, std::uintptr_t address,
                                std::span<const std::uint64_t> headers,
                                std::span<OwnerPointer> out) {
    const std::size_t limit = std::min(out.size(), kOwnerMatchesPerChunk);
    if (headers.empty() || limit == 0)
        return 0;
    const std::uint64_t lowest = headers.front();
    const std::uint64_t span = headers.back() - lowest;
    const std::byte* bytes = chunk.data();
    std::size_t found = 0;

    const auto consider = [&](std::size_t offset, std::uint64_t value) {
        if (value - lowest > span || !std::binary_search(headers.begin(), headers.end(), value))
            return false;
        out[found++] = {address + offset, value};
        return found == limit;
    };

    constexpr std::size_t kBlockBytes = kOwnerBlockWords * sizeof(std::uint64_t);
    std::size_t offset = aligned_start(address, sizeof(std::uint64_t));
    for (; offset + kBlockBytes <= chunk.size(); offset += kBlockBytes) {
        std::uint64_t block[kOwnerBlockWords];
        std::memcpy(block, bytes + offset, sizeof block);
        bool any = false;
        for (const std::uint64_t value : block)
            any |= value - lowest <= span;
        if (!any)
            continue;
        for (std::size_t i = 0; i < kOwnerBlockWords; ++i)
            if (consider(offset + i * sizeof(std::uint64_t), block[i]))
                return found;
    }
    for (; offset + sizeof(std::uint64_t) <= chunk.size(); offset += sizeof(std::uint64_t)) {
        std::uint64_t value;
        std::memcpy(&value, bytes + offset, sizeof value);
        if (consider(offset, value))
            return found;
    }
    return found;
}

} // namespace ampleform
