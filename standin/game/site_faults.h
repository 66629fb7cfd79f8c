// Game sites that are not as build 1.0.2.1 has them: a byte of another build,
// or another mod's hook, a jump over the site's first bytes to a stub of its
// own that runs them and jumps back. Restoring puts every site back.
#pragma once

#include "code_pages.h"
#include "game_image.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace standin {

class SiteFaults {
  public:
    explicit SiteFaults(GameImage& image) : image_(image) {}

    // Flips every bit of the byte at game+offset.
    void change_byte(std::uint64_t offset);
    // length: the site's first whole instructions, at least the 14 bytes of
    // the jump.
    void hook_elsewhere(std::uint64_t offset, std::size_t length);
    void restore();

  private:
    struct Saved {
        std::uint64_t offset;
        std::vector<std::uint8_t> bytes;
    };

    std::vector<std::uint8_t> save(std::uint64_t offset, std::size_t length);

    GameImage& image_;
    std::vector<Saved> saved_;
    std::unique_ptr<CodePages> stubs_; // the other mod's, made on first use
    std::size_t stubs_used_ = 0;
};

} // namespace standin
