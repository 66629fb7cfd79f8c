// Feeds arbitrary text to the signature pattern parser, the first byte giving
// how many tokens it may read. A pattern has a mask byte per byte, 0 or 0xFF,
// and 0 as its byte at every wildcard; it matches its own bytes, whatever lies
// under its wildcards, and nothing that differs in a byte it holds; written
// out again as tokens, it parses to itself. An empty one matches nothing.
#include "game/pattern.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using ampleform::Pattern;

std::string tokens_of(const Pattern& pattern, const char* between) {
    std::string text;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        char token[3] = "??";
        if (pattern.mask[i] != 0)
            std::snprintf(token, sizeof token, "%02X", pattern.bytes[i]);
        text += token;
        text += between;
    }
    return text;
}

bool same(const Pattern& a, const Pattern& b) {
    return a.bytes == b.bytes && a.mask == b.mask;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::size_t max_tokens = data[0];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    const Pattern pattern = ampleform::parse_pattern(text, max_tokens);
    if (pattern.bytes.size() != pattern.mask.size() || pattern.size() > max_tokens)
        std::abort();
    std::vector<std::uint8_t> memory = pattern.bytes;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if ((pattern.mask[i] != 0 && pattern.mask[i] != 0xFF) ||
            (pattern.mask[i] == 0 && pattern.bytes[i] != 0))
            std::abort();
        if (pattern.mask[i] == 0)
            memory[i] = static_cast<std::uint8_t>(i * 37 + 1);
    }
    memory.push_back(0); // room for a pattern of no bytes
    if (ampleform::matches(pattern, memory.data()) == pattern.empty())
        std::abort();
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern.mask[i] == 0)
            continue;
        memory[i] ^= 0x5A;
        if (ampleform::matches(pattern, memory.data()))
            std::abort();
        memory[i] ^= 0x5A;
    }
    if (!same(ampleform::parse_pattern(tokens_of(pattern, " "), max_tokens), pattern) ||
        !same(ampleform::parse_pattern(tokens_of(pattern, ""), max_tokens), pattern))
        std::abort();
    return 0;
}
