/*
 * Keeps one readable, writable and executable block for a CodeArea to place code in.
 */
#include "code_pages.h"

#include <stdexcept>
#include <windows.h>

namespace standin {

CodePages::CodePages()
    : memory_(static_cast<std::byte*>(
          VirtualAlloc(nullptr, kSize, MEM_RESERVE | MEM_COMMIT, PAGE_EXECUTE_READWRITE))) {
    if (memory_ == nullptr) {
        throw std::runtime_error("cannot allocate code pages");
    }
    area_ = std::make_unique<CodeArea>(memory_, kSize, kSize / 2, kSize / 2);
}

CodePages::~CodePages() {
    area_.reset();
    // MEM_RELEASE needs a size of 0 and frees the whole reservation.
    VirtualFree(memory_, 0, MEM_RELEASE);
}

} // namespace standin
