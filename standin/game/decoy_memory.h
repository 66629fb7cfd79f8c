// Writable memory of the game's that the fitness record search must read
// through without being fooled: a gigabyte and more in pieces, holding near
// misses of records that each fail exactly one of a record's properties, and
// a few whole records whose owner check fails (no owner, the identity at
// another distance, another character's identity, a pointer at the record
// instead of its header). One such memory per test process is plenty.
#pragma once

#include "characters.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace standin {

// A record of a whole shape at at (a multiple of 4), stamped time_stamp, that
// nothing owns: a candidate the search cannot take for the character's record.
void put_unowned_record(std::byte* at, int character, std::uint32_t time_stamp);

struct MemoryPiece {
    std::byte* begin;
    std::size_t size;
};

class DecoyMemory {
  public:
    static constexpr std::size_t kPieceSize = 0x4000000; // 64 MB
    static constexpr std::size_t kPieces = 17;           // a little over 1 GiB
    static constexpr std::size_t kSpacing = 0x10000;     // one near miss per 64 KB

    // game_time: the game's time when the search starts; the near misses'
    // time stamps are made for its search window.
    explicit DecoyMemory(std::uint32_t game_time = 1'700'000'000);
    ~DecoyMemory();
    DecoyMemory(const DecoyMemory&) = delete;
    DecoyMemory& operator=(const DecoyMemory&) = delete;

    const std::vector<MemoryPiece>& pieces() const { return pieces_; }
    std::size_t size() const { return pieces_.size() * kPieceSize; }
    std::size_t near_misses() const { return near_misses_; }
    // Records of a whole shape whose owner check fails: the search keeps them
    // as candidates.
    std::size_t unowned_records() const { return unowned_records_; }

  private:
    void fill(std::byte* piece, std::uint32_t game_time);

    std::vector<MemoryPiece> pieces_;
    std::size_t near_misses_ = 0;
    std::size_t unowned_records_ = 0;
};

} // namespace standin
