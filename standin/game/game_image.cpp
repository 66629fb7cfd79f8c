#include "game_image.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace standin {
namespace {

constexpr std::uint64_t kPageSize = 0x1000;
constexpr std::uint64_t kPeOffsetField = 0x3C;
constexpr std::uint64_t kTimeDateStampField = 8;
constexpr std::uint64_t kSizeOfImageField = 0x50;

bool is_writable(DWORD protect) {
    return (protect & (PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READWRITE |
                       PAGE_EXECUTE_WRITECOPY)) != 0;
}

bool is_executable(DWORD protect) {
    return (protect & (PAGE_EXECUTE | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE |
                       PAGE_EXECUTE_WRITECOPY)) != 0;
}

} // namespace

GameImage::GameImage(const ImageHeader& header) {
    base_ = static_cast<std::byte*>(VirtualAlloc(nullptr, kImageSize, MEM_RESERVE, PAGE_NOACCESS));
    if (base_ == nullptr) {
        throw std::runtime_error("cannot reserve the game image");
    }
    commit(0, kPageSize, PAGE_READONLY);
    write_header(header);
}

GameImage::~GameImage() {
    VirtualFree(base_, 0, MEM_RELEASE);
}

void GameImage::commit(std::uint64_t offset, std::size_t size, DWORD protect) {
    if (VirtualAlloc(at(offset), size, MEM_COMMIT, protect) == nullptr) {
        throw std::runtime_error("cannot commit game memory");
    }
}

// Page by page, since a write may span pages of different protections.
void GameImage::write(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    std::uint64_t done = 0;
    while (done < bytes.size()) {
        const std::uint64_t position = offset + done;
        const std::uint64_t page_end = (position / kPageSize + 1) * kPageSize;
        const std::uint64_t count =
            std::min<std::uint64_t>(bytes.size() - done, page_end - position);
        MEMORY_BASIC_INFORMATION region{};
        VirtualQuery(at(position), &region, sizeof region);
        if (region.State != MEM_COMMIT) {
            commit(position, count, PAGE_READWRITE);
            region.Protect = PAGE_READWRITE;
        }
        DWORD old = region.Protect;
        const bool lift = !is_writable(region.Protect);
        if (lift) {
            VirtualProtect(at(position), count,
                           is_executable(region.Protect) ? PAGE_EXECUTE_READWRITE : PAGE_READWRITE,
                           &old);
        }
        std::memcpy(at(position), bytes.data() + done, count);
        if (lift) {
            VirtualProtect(at(position), count, old, &old);
        }
        done += count;
    }
    FlushInstructionCache(GetCurrentProcess(), at(offset), bytes.size());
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
