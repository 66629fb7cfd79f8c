// A stretch of memory that generated routines run in, with the unwind data
// of their functions registered with the system (RtlAddFunctionTable), so that
// exceptions and stack walks pass through them as through compiled code.
//
// The system picks the first registered table whose range holds an address,
// so one area, with one table sorted by address, covers a whole stretch.
#pragma once

#include "code_builder.h"

#include <cstddef>
#include <cstdint>
#include <vector>
#include <windows.h>

namespace standin {

class CodeArea {
  public:
    // The area is [base, base + size); function and unwind data addresses
    // count from base. The unwind data of the placed functions goes to
    // [base + unwind_offset, + unwind_size), where no code may go.
    CodeArea(std::byte* base, std::size_t size, std::uint64_t unwind_offset,
             std::size_t unwind_size);
    ~CodeArea();
    CodeArea(const CodeArea&) = delete;
    CodeArea& operator=(const CodeArea&) = delete;

    std::byte* base() const { return base_; }
    // Writes the code where its builder's origin lies (inside the area) and
    // registers its functions.
    void place(const CodeBuilder& code);

  private:
    void unregister();

    std::byte* base_;
    std::size_t size_;
    std::uint64_t unwind_offset_;
    std::size_t unwind_size_;
    std::size_t unwind_used_ = 0;
    std::vector<RUNTIME_FUNCTION> table_;
    bool registered_ = false;
};

} // namespace standin
