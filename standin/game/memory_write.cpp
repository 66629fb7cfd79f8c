/*
 * Copies bytes in pieces that each stay within one page, since neighbouring pages may differ in
 * state and protection. Each piece is queried, committed if need be, made writable, copied, and
 * left with the protection settled for its use. When a commit fails, the pieces before it stay
 * written.
 */
#include "memory_write.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <windows.h>

namespace standin {
namespace {

constexpr std::uintptr_t kPageSize = 0x1000;

bool is_writable(DWORD protect) {
    return (protect & (PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READWRITE |
                       PAGE_EXECUTE_WRITECOPY)) != 0;
}

bool is_executable(DWORD protect) {
    return (protect & (PAGE_EXECUTE | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE |
                       PAGE_EXECUTE_WRITECOPY)) != 0;
}

// The protection a page keeps once written: code pages must stay executable.
DWORD settled_protection(DWORD protect, PageUse use) {
    // For code, a read-write page becomes execute-read-write and a read-only one execute-read; a
    // page that is executable already keeps what it has.
    if (use == PageUse::data || is_executable(protect)) {
        return protect;
    }
    return is_writable(protect) ? PAGE_EXECUTE_READWRITE : PAGE_EXECUTE_READ;
}

} // namespace

void write_memory(std::byte* at, std::span<const std::uint8_t> bytes, PageUse use) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        std::byte* position = at + done;
        const auto address = reinterpret_cast<std::uintptr_t>(position);
        // Ends the piece at the page boundary: 0x30 bytes at an address ending in FF0 go as 0x10
        // and then 0x20.
        const std::size_t count =
            std::min<std::size_t>(bytes.size() - done, kPageSize - address % kPageSize);
        MEMORY_BASIC_INFORMATION region{};
        VirtualQuery(position, &region, sizeof region);
        DWORD protect = region.Protect;
        // A page that isn't committed has no protection to report, so the one it is committed with
        // stands in for it below.
        if (region.State != MEM_COMMIT) {
            protect = use == PageUse::code ? PAGE_EXECUTE_READ : PAGE_READWRITE;
            if (VirtualAlloc(position, count, MEM_COMMIT, protect) == nullptr) {
                throw std::runtime_error("cannot commit memory to write to");
            }
        }
        const DWORD settled = settled_protection(protect, use);
        DWORD old = 0;
        // Judged by the final protection: a code page just committed execute-read has to be lifted
        // too, whereas one going from read-write to execute-read-write changes once and stays so.
        const bool lift = !is_writable(settled);
        if (lift || settled != protect) {
            VirtualProtect(position, count,
                           lift ? (is_executable(settled) ? PAGE_EXECUTE_READWRITE : PAGE_READWRITE)
                                : settled,
                           &old);
        }
        std::memcpy(position, bytes.data() + done, count);
        if (lift) {
            VirtualProtect(position, count, settled, &old);
        }
        done += count;
    }
    FlushInstructionCache(GetCurrentProcess(), at, bytes.size());
}

} // namespace standin
