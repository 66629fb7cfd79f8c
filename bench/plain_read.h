// The plain read that bandwidth figures are held against: every byte of a
// range loaded with SSE2, 64 bytes a step, and nothing else done with them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ampleform::bench {

// Folds the bytes of [begin, begin + size) into a value that the caller keeps,
// so that no load can be left out.
std::uint64_t plain_read(const std::uint8_t* begin, std::size_t size);

} // namespace ampleform::bench
