#include "decoy_memory.h"

#include "fitness_records.h"
#include "game_heap.h"

#include <bit>
#include <limits>
#include <stdexcept>
#include <windows.h>

namespace standin {
namespace {

constexpr std::uint32_t kWindowBefore = 5'184'000;
constexpr std::uint32_t kWindowAfter = 86'400;
// Between the two distances an owner keeps the identity at: none of them.
constexpr std::size_t kNoOwnerDistance = 72;

// A record's words as the search reads them from the identity on.
struct Words {
    std::uint32_t word[kRecordSize / sizeof(std::uint32_t)];

    std::uint32_t& at(std::size_t offset) { return word[offset / sizeof(std::uint32_t)]; }
};

Words whole_record(int character, std::uint32_t stamp) {
    // Level High, muscle 1, index 6, no change, a body fat of 31.
    return {{kRecordIdentities[character], 6, 2, 0, std::bit_cast<std::uint32_t>(31.0f), 1, 5000,
             1800, 1, 2, 3, 4, 5, stamp}};
}

// Each near miss differs from a whole record in one property only.
constexpr int kNearMissKinds = 21;

Words near_miss(int kind, std::uint32_t game_time) {
    const std::uint32_t stamp = game_time - 100;
    Words words = whole_record(kind % 2, stamp);
    switch (kind) {
    case 0: // identity off by a bit
        words.at(0) ^= 1;
        break;
    case 1: // index past 20
        words.at(kRecordIndex) = 21;
        break;
    case 2: // index below 16 that is not level + 4 x muscle
        words.at(kRecordIndex) = 7;
        break;
    case 3: // level past Max
        words.at(kRecordIndex) = 16;
        words.at(kRecordLevel) = 4;
        break;
    case 4: // change past +1
        words.at(kRecordChange) = 2;
        break;
    case 5: // change past -1
        words.at(kRecordChange) = static_cast<std::uint32_t>(-2);
        break;
    case 6: // value not a number
        words.at(kRecordValue) =
            std::bit_cast<std::uint32_t>(std::numeric_limits<float>::quiet_NaN());
        break;
    case 7: // value infinite
        words.at(kRecordValue) =
            std::bit_cast<std::uint32_t>(std::numeric_limits<float>::infinity());
        break;
    case 8: // value at 1000
        words.at(kRecordValue) = std::bit_cast<std::uint32_t>(1000.0f);
        break;
    case 9: // value at -1000
        words.at(kRecordValue) = std::bit_cast<std::uint32_t>(-1000.0f);
        break;
    case 10: // muscle past 4
        words.at(kRecordIndex) = 16;
        words.at(kRecordMuscle) = 5;
        break;
    case 11: // a count at 100000
    case 12:
        words.at(kRecordCounts + sizeof(std::uint32_t) * (kind - 11)) = 100000;
        break;
    case 13: // a score at 1000
    case 14:
    case 15:
    case 16:
    case 17:
        words.at(kRecordScores + sizeof(std::uint32_t) * (kind - 13)) = 1000;
        break;
    case 18: // stamped after the window
        words.at(kRecordTimeStamp) = game_time + kWindowAfter + 1;
        break;
    case 19: // stamped before it
        words.at(kRecordTimeStamp) = game_time - kWindowBefore - 1;
        break;
    default: // never stamped
        words.at(kRecordTimeStamp) = 0;
        break;
    }
    return words;
}

void put_words(std::byte* at, const Words& words) {
    for (std::size_t i = 0; i < std::size(words.word); ++i) {
        put(at + sizeof(std::uint32_t) * i, words.word[i]);
    }
}

} // namespace

void put_unowned_record(std::byte* at, int character, std::uint32_t time_stamp) {
    put_words(at, whole_record(character, time_stamp));
}

DecoyMemory::DecoyMemory(std::uint32_t game_time) {
    for (std::size_t i = 0; i < kPieces; ++i) {
        auto* piece = static_cast<std::byte*>(
            VirtualAlloc(nullptr, kPieceSize, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        if (piece == nullptr) {
            throw std::runtime_error("cannot allocate decoy memory");
        }
        pieces_.push_back({piece, kPieceSize});
        fill(piece, game_time);
    }
}

DecoyMemory::~DecoyMemory() {
    for (const MemoryPiece& piece : pieces_) {
        VirtualFree(piece.begin, 0, MEM_RELEASE);
    }
}

// Near misses every 64 KB, 16 bytes before each step, so that the ones at
// 8 MB steps lie across a chunk border; one at the piece's very end, with too
// little room after it; and in the first piece the records whose owners fail.
void DecoyMemory::fill(std::byte* piece, std::uint32_t game_time) {
    int kind = 0;
    for (std::size_t at = kSpacing - 16; at + 64 < kPieceSize; at += kSpacing) {
        put_words(piece + at, near_miss(kind, game_time));
        kind = (kind + 1) % kNearMissKinds;
        ++near_misses_;
    }
    put_unowned_record(piece + kPieceSize - 100, 1, game_time - 100);
    ++near_misses_;
    if (piece != pieces_.front().begin) {
        return;
    }

    // Whole records at 0x100 past each step, owners 0x800 past it.
    const std::uint32_t stamp = game_time - 100;
    const auto record_at = [&](std::size_t step, int character) {
        std::byte* record = piece + step * kSpacing + 0x100;
        put_unowned_record(record, character, stamp);
        ++unowned_records_;
        return record;
    };
    const auto owner_at = [&](std::size_t step) { return piece + step * kSpacing + 0x800; };

    record_at(1, 1); // nobody points at it
    std::byte* wrong_distance = record_at(2, 1);
    put(owner_at(2) - kNoOwnerDistance, kRecordIdentities[1]);
    put(owner_at(2), reinterpret_cast<std::uintptr_t>(wrong_distance - kRecordHeader));
    std::byte* other_identity = record_at(3, 0);
    put(owner_at(3) - kOwnerIdentityDistances[0], kRecordIdentities[1]);
    put(owner_at(3), reinterpret_cast<std::uintptr_t>(other_identity - kRecordHeader));
    std::byte* not_header = record_at(4, 1);
    put(owner_at(4) - kOwnerIdentityDistances[1], kRecordIdentities[1]);
    put(owner_at(4), reinterpret_cast<std::uintptr_t>(not_header));
}

} // namespace standin
