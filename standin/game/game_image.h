// The stand-in game's main image: one reservation the size of build 1.0.2.1's
// image, with the PE header fields the plug-in's binding reads. Routines are
// placed at their game offsets with place, data with commit and write.
#pragma once

#include "code_area.h"
#include "code_builder.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <windows.h>

namespace standin {

inline constexpr std::uint32_t kImageSize = 0x0B06D000;
inline constexpr std::uint32_t kBuildTimeDateStamp = 0x6AF783D4;
// Where the header keeps e_lfanew, and where TimeDateStamp and SizeOfImage lie
// past the offset it gives.
inline constexpr std::uint64_t kPeOffsetField = 0x3C;
inline constexpr std::uint64_t kTimeDateStampField = 8;
inline constexpr std::uint64_t kSizeOfImageField = 0x50;
// Where the image keeps the unwind data of its routines, as a real image keeps
// it in a section of its own: past any header a test may move (e_lfanew up to
// 0x1000 and just beyond).
inline constexpr std::uint64_t kUnwindDataOffset = 0x2000;
inline constexpr std::size_t kUnwindDataSize = 0x2000;

// The header fields that identify a build; change them to play another one.
struct ImageHeader {
    std::uint32_t pe_offset = 0x80; // e_lfanew
    std::uint32_t time_date_stamp = kBuildTimeDateStamp;
    std::uint32_t size_of_image = kImageSize;
};

class GameImage {
  public:
    explicit GameImage(const ImageHeader& header = {});
    ~GameImage();
    GameImage(const GameImage&) = delete;
    GameImage& operator=(const GameImage&) = delete;

    std::byte* base() const { return base_; }
    std::byte* at(std::uint64_t offset) const { return base_ + offset; }
    std::uintptr_t address(std::uint64_t offset) const {
        return reinterpret_cast<std::uintptr_t>(at(offset));
    }

    // Commits [offset, offset + size) with the given page protection.
    void commit(std::uint64_t offset, std::size_t size, DWORD protect);
    // Copies bytes to game+offset. Pages not yet committed are committed
    // read-write; committed pages keep their protection (code pages stay
    // executable), and the instruction cache is flushed.
    void write(std::uint64_t offset, std::span<const std::uint8_t> bytes);

    template <typename T>
    void write_value(std::uint64_t offset, const T& value) {
        write(offset, std::span(reinterpret_cast<const std::uint8_t*>(&value), sizeof value));
    }
    // Writes a routine built for an origin inside the image (pages committed
    // executable) and registers the unwind data of its functions.
    void place(const CodeBuilder& code) { code_->place(code); }

  private:
    void write_header(const ImageHeader& header);

    std::byte* base_ = nullptr;
    std::unique_ptr<CodeArea> code_; // unregistered before the reservation goes
};

} // namespace standin
