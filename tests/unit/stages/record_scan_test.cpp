/*
 * Checks how an address range is cut into chunks, which positions in a chunk look like a record,
 * and which aligned values equal a wanted header. Chunk pairs a buffer with a pretended game
 * address, so borders and alignment can be varied freely. A test plants records or headers, runs
 * the finder and compares the addresses it reports. Both finders fill a span given by the caller
 * and return how many places they used.
 */
#include "stages/record_scan.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace ampleform {
namespace {

constexpr std::uint32_t kNow = 1'700'000'000;
// Runs from 5,184,000 below kNow to 86,400 above it; the last word put_record writes, kNow - 60,
// falls inside.
constexpr SearchWindow kWindow{kNow - 5'184'000, kNow + 86'400};
constexpr std::uintptr_t kBase = 0x2'3450'0000;

// Memory copied out of the game, at a made-up address.
class Chunk {
  public:
    // The bytes start as zeros, so only what a test plants can match.
    explicit Chunk(std::size_t size) : bytes_(size) {}

    // The words must agree with each other: the second, 6, is the third plus four times the sixth,
    // 2 + 4 * 1, the relation place_record also writes for index, level and muscle.
    void put_record(std::size_t offset, Character character = Character::lucia) {
        const std::uint32_t words[kRecordShapeWords] = {kCharacterIdentity[character],
                                                        6,
                                                        2,
                                                        0,
                                                        std::bit_cast<std::uint32_t>(23.5f),
                                                        1,
                                                        8000,
                                                        2000,
                                                        1,
                                                        2,
                                                        3,
                                                        4,
                                                        5,
                                                        kNow - 60};
        std::memcpy(bytes_.data() + offset, words, sizeof words);
    }
    void erase_record(std::size_t offset) {
        std::memset(bytes_.data() + offset, 0, kRecordShapeWords * sizeof(std::uint32_t));
    }
    void put_value(std::size_t offset, std::uint64_t value) {
        std::memcpy(bytes_.data() + offset, &value, sizeof value);
    }

    // address is what the finder is told about the first byte of the part searched, so a caller
    // passing begin must move address by the same amount. An end of 0 means the end of the buffer.
    // found is first sized to room, then cut to the count returned.
    std::vector<RecordShape> shapes_with_identities(std::uintptr_t address = kBase,
                                                    std::size_t room = 512, std::size_t begin = 0,
                                                    std::size_t end = 0) const {
        std::vector<RecordShape> found(room);
        const std::span<const std::byte> part(bytes_.data() + begin,
                                              (end ? end : bytes_.size()) - begin);
        found.resize(find_record_shapes(part, address, kWindow, found));
        return found;
    }
    std::vector<std::uintptr_t> shapes(std::uintptr_t address = kBase, std::size_t room = 512,
                                       std::size_t begin = 0, std::size_t end = 0) const {
        std::vector<std::uintptr_t> addresses;
        for (const RecordShape& shape : shapes_with_identities(address, room, begin, end))
            addresses.push_back(shape.at);
        return addresses;
    }

    std::vector<OwnerPointer> owners(const std::vector<std::uint64_t>& headers,
                                     std::uintptr_t address = kBase) const {
        // Room for 128 is more than one chunk may yield, so a limit seen in a test is the finder's
        // own.
        std::vector<OwnerPointer> found(128);
        found.resize(find_owner_pointers(bytes_, address, headers, found));
        return found;
    }

  private:
    std::vector<std::byte> bytes_;
};

TEST(CandidateChunks, OverlapTheirNeighboursSoThatNoRecordIsCutInTwo) {
    // The first chunk reads 0x100 past its border and later ones begin 8 bytes early. The 0x50
    // tail is shorter than that look ahead, so the second chunk stops at the range's end, and the
    // third holds just 0x58 bytes.
    const AddressRange scan{0x100000, 0x100000 + 2 * kChunkSize + 0x50};
    const auto first = candidate_chunk(scan, 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->begin, scan.begin);
    EXPECT_EQ(first->end, scan.begin + kChunkSize + 0x100);
    const auto second = candidate_chunk(scan, 1);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->begin, scan.begin + kChunkSize - 8);
    EXPECT_EQ(second->end, scan.begin + 2 * kChunkSize + 0x50) << "the look ahead is cut too";
    const auto last = candidate_chunk(scan, 2);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->begin, scan.begin + 2 * kChunkSize - 8);
    EXPECT_EQ(last->end, scan.end);
    EXPECT_FALSE(candidate_chunk(scan, 3));
}

TEST(CandidateChunks, OfASmallRangeAreTheRangeItself) {
    const AddressRange scan{0x7000, 0x9000};
    const auto only = candidate_chunk(scan, 0);
    ASSERT_TRUE(only);
    EXPECT_EQ(only->begin, scan.begin);
    EXPECT_EQ(only->end, scan.end);
    EXPECT_FALSE(candidate_chunk(scan, 1));
    EXPECT_FALSE(candidate_chunk({0x9000, 0x9000}, 0)) << "an empty range has no chunk";
}

// An aligned eight-byte value cannot straddle a border that is itself a multiple of eight, so
// these chunks need no overlap, unlike those searched for records.
TEST(OwnerChunks, AreWholeEightMegabytePiecesWithoutOverlap) {
    const AddressRange scan{0x100000, 0x100000 + kChunkSize + 0x10};
    const auto first = owner_chunk(scan, 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->end - first->begin, kChunkSize);
    const auto second = owner_chunk(scan, 1);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->begin, first->end);
    EXPECT_EQ(second->end, scan.end);
    EXPECT_FALSE(owner_chunk(scan, 2));
}

// Every position around a chunk border: the record is seen whole in one of
// the two chunks.
TEST(RecordShapes, ARecordAcrossAChunkBorderIsFoundInOneOfTheChunks) {
    const AddressRange scan{kBase, kBase + 2 * kChunkSize};
    const auto first = *candidate_chunk(scan, 0);
    const auto second = *candidate_chunk(scan, 1);
    Chunk memory(2 * kChunkSize);
    for (std::size_t offset = kChunkSize - 64; offset <= kChunkSize + 16; offset += 4) {
        memory.put_record(offset);
        // The chunks overlap, so a record may be reported by both; it only has to appear at least
        // once.
        std::vector<std::uintptr_t> seen =
            memory.shapes(first.begin, 8, first.begin - kBase, first.end - kBase);
        const auto later = memory.shapes(second.begin, 8, second.begin - kBase, second.end - kBase);
        seen.insert(seen.end(), later.begin(), later.end());
        EXPECT_NE(std::ranges::find(seen, kBase + offset), seen.end()) << offset;
        memory.erase_record(offset);
    }
}

// put_record writes 14 words, so at 116 bytes from the end the record is whole, yet it is refused
// because 29 words remain instead of 30.
TEST(RecordShapes, NeedThirtyWordsOfTheChunkFromTheIdentityOn) {
    Chunk memory(0x200);
    memory.put_record(0x200 - 120);
    EXPECT_EQ(memory.shapes(), std::vector<std::uintptr_t>{kBase + 0x200 - 120});
    Chunk short_memory(0x200);
    short_memory.put_record(0x200 - 116);
    EXPECT_TRUE(short_memory.shapes().empty());
}

TEST(RecordShapes, AreFoundInAddressOrderAtMost256FromOneChunk) {
    Chunk memory(0x10000);
    // The 300 records end well inside the chunk and the helper has room for 512, so the stop after
    // index 255 comes from the limit per chunk; the lowest addresses are the ones kept.
    for (std::size_t i = 0; i < 300; ++i)
        memory.put_record(0x40 + i * 0x80, kCharacters[i % 2]);
    const auto found = memory.shapes();
    ASSERT_EQ(found.size(), kCandidatesPerChunk);
    EXPECT_TRUE(std::ranges::is_sorted(found));
    EXPECT_EQ(found.front(), kBase + 0x40);
    EXPECT_EQ(found.back(), kBase + 0x40 + 255 * 0x80);
    EXPECT_EQ(memory.shapes(kBase, 3).size(), 3u) << "no more than there is room for";
}

// Alignment is judged by the game's address and not by the offset in the buffer: offset 0x102 lies
// at kBase + 0x100, offset 0x205 at the odd address kBase + 0x203.
TEST(RecordShapes, AreLookedForAtAddressesAlignedToFourBytes) {
    Chunk memory(0x400);
    memory.put_record(0x102); // at kBase + 0x100 when the chunk starts at kBase - 2
    memory.put_record(0x205); // never aligned with the chunk starting there
    EXPECT_EQ(memory.shapes(kBase - 2), std::vector<std::uintptr_t>{kBase + 0x100});
}

// Memory is passed over a block at a time where no word can be an identity or
// a header: a record or a header alone among its neighbours is still found at
// every place, across block borders and at a chunk's first and last words,
// however the chunk lies against the blocks and however long it is (shorter
// than a block too).
struct ChunkPlace {
    std::uintptr_t address;
    std::size_t size;
};
// Three of the addresses are multiples of four but not of eight, which matters to the owner
// search. The place of 120 bytes has a single record position, offset 0.
constexpr ChunkPlace kChunkPlaces[] = {
    {kBase, 0x400},      {kBase - 8, 0x47C},   {kBase + 4, 0x3A4},
    {kBase + 0x84, 120}, {kBase + 0xF8, 0xA8}, {kBase + 0x1C, 0x24C},
};

TEST(RecordShapes, AloneAreFoundAtEveryWordWhereverTheChunkLies) {
    for (const auto& [address, size] : kChunkPlaces) {
        Chunk memory(size);
        for (std::size_t offset = 0; offset + kCandidateRoom <= size; offset += 4) {
            for (const Character character : kCharacters) {
                memory.put_record(offset, character);
                const auto found = memory.shapes_with_identities(address);
                ASSERT_EQ(found.size(), 1u) << std::hex << address << " +" << offset;
                EXPECT_EQ(found[0].at, address + offset);
                EXPECT_EQ(found[0].identity, kCharacterIdentity[character]);
                memory.erase_record(offset);
            }
        }
        memory.put_record(size - kCandidateRoom + 4);
        EXPECT_TRUE(memory.shapes(address).empty()) << "too near the end";
    }
}

// In the first set the span is 0x2'0000'0000 and the middle header lies 0xFFFF'FFF8 above the
// lowest, so comparing low halves alone would reject it. In the second the span is 0x8000'0000,
// negative if read as signed 32 bits, and the middle distance is 0x7FFF'FFF8.
TEST(OwnerPointers, AloneAreFoundAtEveryValueAtTheEdgesOfTheHeadersSpan) {
    // Each middle header lies above the lowest by less than the span: though
    // the low half of its distance is above the span's low half, and though
    // the span's low half has its top bit set; and headers all within one
    // high half.
    const std::vector<std::uint64_t> header_sets[] = {
        {0x1'0000'0000, 0x1'FFFF'FFF8, 0x3'0000'0000},
        {0x1'0000'0000, 0x1'7FFF'FFF8, 0x1'8000'0000},
        {0x5000'0008, 0x5000'1000},
    };
    for (const auto& [address, size] : kChunkPlaces) {
        // Offset of the first address divisible by eight: 4 for kBase + 4. The outer remainder
        // turns 8 into 0 for an address already aligned.
        const std::size_t first = (8 - address % 8) % 8;
        for (const std::vector<std::uint64_t>& headers : header_sets) {
            // Among values far above every header and just below the lowest.
            Chunk memory(size);
            for (std::size_t at = first; at + 8 <= size; at += 8)
                memory.put_value(at, at % 16 == 0 ? 0x7FFF'0000'0000 : headers.front() - 8);
            for (std::size_t offset = first; offset + 8 <= size; offset += 8) {
                // Neighbouring places take turns through the headers, and each place starts from a
                // fresh copy of the filler, so exactly one match is expected.
                const std::uint64_t header = headers[offset / 8 % headers.size()];
                Chunk single = memory;
                single.put_value(offset, header);
                const auto found = single.owners(headers, address);
                ASSERT_EQ(found.size(), 1u)
                    << std::hex << header << " at " << address << " +" << offset;
                EXPECT_EQ(found[0].at, address + offset);
                EXPECT_EQ(found[0].header, header);
            }
        }
    }
}

TEST(OwnerPointers, AreAlignedValuesEqualToACandidatesHeader) {
    Chunk memory(0x1000);
    const std::vector<std::uint64_t> headers = {0x5000'0008, 0x5000'1000, 0x6000'0000};
    memory.put_value(0x10, 0x5000'1000);
    memory.put_value(0x88, 0x6000'0000);
    // This value lies within the span of the headers, so a range check alone would accept it; only
    // an exact comparison turns it away.
    memory.put_value(0x100, 0x5000'1001); // between the headers, no header
    // Read at the aligned address 0x200, these bytes form the upper half of the value, which is
    // then no header.
    memory.put_value(0x204, 0x5000'0008); // not aligned
    memory.put_value(0xFF8, 0x5000'0008); // the last value
    const auto found = memory.owners(headers);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].at, kBase + 0x10);
    EXPECT_EQ(found[0].header, 0x5000'1000u);
    EXPECT_EQ(found[1].at, kBase + 0x88);
    EXPECT_EQ(found[2].at, kBase + 0xFF8);
    EXPECT_TRUE(memory.owners({}).empty());
}

TEST(OwnerPointers, AreAtMost64FromOneChunk) {
    Chunk memory(0x1000);
    // The matches are 16 bytes apart, so the 64th and last one reported is at 63 * 16.
    for (std::size_t i = 0; i < 100; ++i)
        memory.put_value(i * 16, 0x5000'0008);
    const auto found = memory.owners({0x5000'0008});
    ASSERT_EQ(found.size(), kOwnerMatchesPerChunk);
    EXPECT_EQ(found.back().at, kBase + 63 * 16);
}

} // namespace
} // namespace ampleform
