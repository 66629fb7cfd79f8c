/*
 * Puts finished code into a fixed stretch of memory and keeps one sorted table of its functions
 * registered with the system. place checks the range, writes the code, appends unwind data and
 * table entries, then registers the whole table anew. The table's storage must not move or change
 * while it is registered.
 */
#include "code_area.h"

#include "memory_write.h"

#include <algorithm>
#include <stdexcept>

namespace standin {

CodeArea::CodeArea(std::byte* base, std::size_t size, std::uint64_t unwind_offset,
                   std::size_t unwind_size)
    : base_(base), size_(size), unwind_offset_(unwind_offset), unwind_size_(unwind_size) {}

// Runs before table_ is freed, so the system never keeps a pointer to released entries.
CodeArea::~CodeArea() {
    unregister();
}

void CodeArea::place(const CodeBuilder& code) {
    const std::uint64_t offset = code.origin() - reinterpret_cast<std::uintptr_t>(base_);
    const std::uint64_t end = offset + code.size();
    // An origin below base_ makes offset wrap around, hence the separate test. The last part
    // rejects code that overlaps the unwind range at either end.
    if (code.origin() < reinterpret_cast<std::uintptr_t>(base_) || end > size_ ||
        (offset < unwind_offset_ + unwind_size_ && end > unwind_offset_)) {
        throw std::logic_error("code placed outside its area's code");
    }
    write_memory(base_ + offset, code.code(), PageUse::code);
    if (code.functions().empty()) {
        return;
    }
    // The system holds the table by its address: take it away while it grows.
    unregister();
    for (const FunctionUnwind& function : code.functions()) {
        // Rounds up to a multiple of 4: after 10 used bytes the next data starts at 12.
        const std::size_t at = (unwind_used_ + 3) & ~std::size_t{3}; // DWORD aligned
        if (at + function.unwind_info.size() > unwind_size_) {
            throw std::logic_error("no room left for unwind data");
        }
        write_memory(base_ + unwind_offset_ + at, function.unwind_info, PageUse::data);
        unwind_used_ = at + function.unwind_info.size();
        RUNTIME_FUNCTION entry{};
        // All three addresses count from base_, the base given to RtlAddFunctionTable below.
        entry.BeginAddress = static_cast<DWORD>(offset + function.begin);
        entry.EndAddress = static_cast<DWORD>(offset + function.end);
        entry.UnwindData = static_cast<DWORD>(unwind_offset_ + at);
        table_.push_back(entry);
    }
    // The system searches the table by halves, and code may be placed in any address order.
    std::ranges::sort(table_, {}, &RUNTIME_FUNCTION::BeginAddress);
    registered_ = RtlAddFunctionTable(table_.data(), static_cast<DWORD>(table_.size()),
                                      reinterpret_cast<DWORD64>(base_));
    if (!registered_) {
        throw std::runtime_error("cannot register unwind data");
    }
}

void CodeArea::unregister() {
    if (registered_) {
        RtlDeleteFunctionTable(table_.data());
        registered_ = false;
    }
}

} // namespace standin
