// The pieces of a skeleton for the clothes tests: each piece's bones, and
// pieces that can't be read, which end a walk. Base is the interface the
// fake stands in for; a Piece holds its bones and a readable flag.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace ampleform::testing {

template <typename Piece, typename Base>
class FakePieces : public Base {
  public:
    explicit FakePieces(std::vector<Piece> pieces) : pieces_(std::move(pieces)) {
        for (const Piece& piece : pieces_)
            bones_ += static_cast<std::uint32_t>(piece.bones.size());
    }

    std::size_t piece_count() const override { return pieces_.size(); }
    std::uint32_t bone_count() const override { return bones_; }
    std::optional<std::uint32_t> piece_bones(std::size_t piece) override {
        if (!pieces_.at(piece).readable)
            return std::nullopt;
        return static_cast<std::uint32_t>(pieces_[piece].bones.size());
    }

  protected:
    std::vector<Piece> pieces_;
    std::uint32_t bones_ = 0;
};

} // namespace ampleform::testing
