// A block of executable memory holding code a test writes itself, freed with
// the object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <stdexcept>
#include <windows.h>

namespace ampleform::testing {

class ExecutableMemory {
  public:
    // Windows rounds the size up to whole pages. When the allocation fails the constructor throws,
    // so the destructor never runs on a null block.
    explicit ExecutableMemory(std::size_t size = 0x1000) {
        block_ = static_cast<std::uint8_t*>(
            VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_EXECUTE_READWRITE));
        if (block_ == nullptr)
            throw std::runtime_error("no executable memory");
    }
    ~ExecutableMemory() { VirtualFree(block_, 0, MEM_RELEASE); }
    // A copy would free the same block a second time.
    ExecutableMemory(const ExecutableMemory&) = delete;
    ExecutableMemory& operator=(const ExecutableMemory&) = delete;

    std::uint8_t* at(std::size_t offset) const { return block_ + offset; }
    std::uintptr_t address(std::size_t offset = 0) const {
        return reinterpret_cast<std::uintptr_t>(block_ + offset);
    }

    // The bounds are not checked: offset plus the byte count must stay within the block. The flush
    // keeps the processor from running stale instructions when code is rewritten.
    void write(std::size_t offset, std::initializer_list<std::uint8_t> bytes) {
        std::memcpy(block_ + offset, bytes.begin(), bytes.size());
        FlushInstructionCache(GetCurrentProcess(), block_ + offset, bytes.size());
    }

  private:
    std::uint8_t* block_ = nullptr;
};

} // namespace ampleform::testing
