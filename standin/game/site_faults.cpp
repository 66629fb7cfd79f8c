/*
 * Changes code in the game image and can undo it. Both kinds of change call save first, which
 * records the live bytes and returns them to make the flipped byte or the stub from. restore
 * writes the records back and empties the list, but keeps the stubs.
 */
#include "site_faults.h"

#include <cstring>
#include <stdexcept>

namespace standin {
namespace {

constexpr std::size_t kJumpSize = 14; // jmp [rip+0] and its address
constexpr std::size_t kStubSize = 0x40;

} // namespace

void SiteFaults::change_byte(std::uint64_t offset) {
    const std::uint8_t changed[] = {static_cast<std::uint8_t>(~save(offset, 1)[0])};
    image_.write(offset, changed);
}

void SiteFaults::hook_elsewhere(std::uint64_t offset, std::size_t length) {
    if (length < kJumpSize || length + kJumpSize > kStubSize) {
        throw std::invalid_argument("a hook covers 14 to 50 bytes");
    }
    if (!stubs_) {
        stubs_ = std::make_unique<CodePages>();
    }
    if (stubs_used_ + kStubSize > CodePages::kSize / 2) {
        throw std::logic_error("no room left for another hook");
    }
    const std::vector<std::uint8_t> live = save(offset, length);
    CodeBuilder stub(stubs_->address(stubs_used_));
    // The bytes run at another address here, so they must not hold instructions that are relative
    // to rip.
    stub.bytes(live);
    stub.jmp_absolute(image_.address(offset + length));
    stubs_->place(stub);
    stubs_used_ += kStubSize;

    CodeBuilder jump(image_.address(offset));
    jump.jmp_absolute(stub.origin());
    while (jump.size() < length) {
        jump.bytes({0xCC});
    }
    image_.place(jump);
}

void SiteFaults::restore() {
    // Newest first: flipping 0x41 twice saves 0x41, then 0xBE, and this order ends at 0x41 again.
    for (auto saved = saved_.rbegin(); saved != saved_.rend(); ++saved) {
        image_.write(saved->offset, saved->bytes);
    }
    saved_.clear();
}

std::vector<std::uint8_t> SiteFaults::save(std::uint64_t offset, std::size_t length) {
    std::vector<std::uint8_t> live(length);
    std::memcpy(live.data(), image_.at(offset), length);
    saved_.push_back({offset, live});
    return live;
}

} // namespace standin
