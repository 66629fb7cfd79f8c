// Executable memory of the stand-in's own, outside the game image: for code
// that is not the game's, such as another mod's hook stub or a test's caller.
// Code goes in the first half, the unwind data of its functions in the second.
#pragma once

#include "code_area.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace standin {

class CodePages {
  public:
    static constexpr std::size_t kSize = 0x10000;

    CodePages();
    ~CodePages();
    CodePages(const CodePages&) = delete;
    CodePages& operator=(const CodePages&) = delete;

    std::uintptr_t address(std::size_t offset = 0) const {
        return reinterpret_cast<std::uintptr_t>(memory_) + offset;
    }
    void place(const CodeBuilder& code) { area_->place(code); }

  private:
    std::byte* memory_;
    std::unique_ptr<CodeArea> area_; // unregistered before the memory goes
};

} // namespace standin
