#include "game_image.h"

#include "memory_write.h"

#include <stdexcept>

namespace standin {
namespace {

constexpr std::uint64_t kPageSize = 0x1000;

} // namespace

GameImage::GameImage(const ImageHeader& header) {
    base_ = static_cast<std::byte*>(VirtualAlloc(nullptr, kImageSize, MEM_RESERVE, PAGE_NOACCESS));
    if (base_ == nullptr) {
        throw std::runtime_error("cannot reserve the game image");
    }
    commit(0, kPageSize, PAGE_READONLY);
    write_header(header);
    commit(kUnwindDataOffset, kUnwindDataSize, PAGE_READONLY);
    code_ = std::make_unique<CodeArea>(base_, kImageSize, kUnwindDataOffset, kUnwindDataSize);
}

GameImage::~GameImage() {
    code_.reset();
    VirtualFree(base_, 0, MEM_RELEASE);
}

void GameImage::commit(std::uint64_t offset, std::size_t size, DWORD protect) {
    if (VirtualAlloc(at(offset), size, MEM_COMMIT, protect) == nullptr) {
        throw std::runtime_error("cannot commit game memory");
    }
}

void GameImage::write(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    write_memory(at(offset), bytes, PageUse::data);
}

// A header offset outside the image leaves only e_lfanew written, as an image
// whose header cannot be reached. e_lfanew goes last: an offset below 0x40 puts
// the signature over it.
void GameImage::write_header(const ImageHeader& header) {
    const std::uint64_t pe = header.pe_offset;
    if (pe + kSizeOfImageField + sizeof header.size_of_image <= kImageSize) {
        const std::uint8_t signature[] = {'P', 'E', 0, 0};
        write(pe, signature);
        write_value(pe + kTimeDateStampField, header.time_date_stamp);
        write_value(pe + kSizeOfImageField, header.size_of_image);
    }
    write_value(kPeOffsetField, header.pe_offset);
}

} // namespace standin
