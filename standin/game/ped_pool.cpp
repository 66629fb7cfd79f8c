/*
 * Address space for the slots is reserved once and committed page by page as slots are taken. A
 * small header from the game heap describes the slots, and a pointer in the image leads to it.
 * Changing the state rewrites that pointer and the header's slot size, while the slots and what
 * they hold stay as they are.
 */
#include "ped_pool.h"

#include <stdexcept>
#include <windows.h>

namespace standin {
namespace {

constexpr std::size_t kPageSize = 0x1000;
constexpr std::size_t kPoolBytes = std::size_t{kPedSlotSize} * kPedPoolSlots;
constexpr std::size_t kHeaderSize = 16;
constexpr std::uint32_t kSmallestSlot = 256;
constexpr std::uint32_t kLargestSlot = 65536;

} // namespace

// The reservation is one page longer than the slots, so even a full pool ends at uncommitted
// memory.
PedPool::PedPool(GameImage& image, GameHeap& heap)
    : image_(image), heap_(heap),
      slots_(static_cast<std::byte*>(
          VirtualAlloc(nullptr, kPoolBytes + kPageSize, MEM_RESERVE, PAGE_NOACCESS))),
      header_(heap.allocate(kHeaderSize)) {
    if (slots_ == nullptr) {
        throw std::runtime_error("cannot reserve the ped pool");
    }
    put(header_ + kPoolFirstSlotField, slots_);
    put(header_ + kPoolSlotSizeField, kPedSlotSize);
    set_state(PoolState::whole);
}

PedPool::~PedPool() {
    VirtualFree(slots_, 0, MEM_RELEASE);
}

std::byte* PedPool::take_slot() {
    if (used_ == kPedPoolSlots) {
        throw std::runtime_error("the ped pool is full");
    }
    // For the tenth slot (used_ is 9) end is 4160, past the 4096 bytes committed so far, so grown
    // becomes 8192.
    const std::size_t end = kPedSlotSize * (used_ + 1);
    if (end > committed_) {
        const std::size_t grown = (end + kPageSize - 1) & ~(kPageSize - 1);
        if (VirtualAlloc(slots_ + committed_, grown - committed_, MEM_COMMIT, PAGE_READWRITE) ==
            nullptr) {
            throw std::runtime_error("cannot commit ped pool memory");
        }
        committed_ = grown;
    }
    return slots_ + kPedSlotSize * used_++;
}

int PedPool::slot_of(const std::byte* ped) const {
    // The division rounds down, so an address inside a ped gives its slot too: byte 1000 lies in
    // slot 2.
    return static_cast<int>((ped - slots_) / kPedSlotSize);
}

void PedPool::set_state(PoolState state) {
    const std::byte* pool = header_;
    std::uint32_t slot_size = kPedSlotSize;
    switch (state) {
    case PoolState::whole:
        break;
    case PoolState::not_made:
        pool = nullptr;
        break;
    case PoolState::header_unmapped:
        pool = heap_.unmapped_page();
        break;
    case PoolState::slot_too_small:
        slot_size = kSmallestSlot - 1;
        break;
    case PoolState::slot_too_large:
        slot_size = kLargestSlot + 1;
        break;
    }
    // Both values are written for every state, so nothing of an earlier state lingers and whole
    // undoes the others.
    put(header_ + kPoolSlotSizeField, slot_size);
    image_.write_value(kPedPoolOffset, pool);
}

} // namespace standin
