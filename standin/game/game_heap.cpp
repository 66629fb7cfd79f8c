/*
 * Hands out object memory by moving one offset up through a single reservation, committing whole
 * pages as the offset reaches them. The constructor commits the two special pages below the first
 * object. Nothing is freed singly; the destructor gives back the whole range. The offsets carry no
 * lock, so allocations must not overlap.
 */
#include "game_heap.h"

#include <stdexcept>
#include <windows.h>

namespace standin {
namespace {

constexpr std::size_t kPageSize = 0x1000;
constexpr std::size_t kReserved = 0x4000000;
// Page 0 is never committed, page 1 is guarded, page 2 is followed by page 3,
// which is never committed either.
constexpr std::size_t kGuardPage = kPageSize;
constexpr std::size_t kCutPage = 2 * kPageSize;
// Page 4, so page 3 stays uncommitted; a page multiple, because committed_ starts here and grows
// in whole pages.
constexpr std::size_t kFirstObject = 4 * kPageSize;

} // namespace

GameHeap::GameHeap()
    : base_(static_cast<std::byte*>(VirtualAlloc(nullptr, kReserved, MEM_RESERVE, PAGE_NOACCESS))),
      used_(kFirstObject), committed_(kFirstObject) {
    if (base_ == nullptr) {
        throw std::runtime_error("cannot reserve the game heap");
    }
    if (VirtualAlloc(base_ + kGuardPage, kPageSize, MEM_COMMIT, PAGE_READWRITE | PAGE_GUARD) ==
        nullptr) {
        throw std::runtime_error("cannot commit the guard page");
    }
    if (VirtualAlloc(base_ + kCutPage, kPageSize, MEM_COMMIT, PAGE_READWRITE) == nullptr) {
        throw std::runtime_error("cannot commit the cut page");
    }
}

GameHeap::~GameHeap() {
    VirtualFree(base_, 0, MEM_RELEASE);
}

std::byte* GameHeap::allocate(std::size_t size) {
    const std::size_t begin = (used_ + 15) & ~std::size_t{15};
    const std::size_t end = begin + size;
    if (end > kReserved) {
        throw std::runtime_error("the game heap is full");
    }
    if (end > committed_) {
        // An end of 0x5010 rounds up to 0x6000. Fresh pages read as zero and no range is handed
        // out twice, so nothing needs clearing.
        const std::size_t grown = (end + kPageSize - 1) & ~(kPageSize - 1);
        if (VirtualAlloc(base_ + committed_, grown - committed_, MEM_COMMIT, PAGE_READWRITE) ==
            nullptr) {
            throw std::runtime_error("cannot commit game heap memory");
        }
        committed_ = grown;
    }
    used_ = end;
    return base_ + begin;
}

std::byte* GameHeap::cut_page_end() const {
    return base_ + kCutPage + kPageSize;
}

std::byte* GameHeap::guard_page() {
    std::byte* page = base_ + kGuardPage;
    DWORD old = 0;
    // An access clears PAGE_GUARD, so it has to be set again before the page can fault once more.
    VirtualProtect(page, kPageSize, PAGE_READWRITE | PAGE_GUARD, &old);
    return page;
}

} // namespace standin
