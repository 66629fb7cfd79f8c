// The signature search on real x86-64 code: the code of Wine's 64-bit DLLs
// laid into a stand-in image as its one code region, searched for signatures
// that occur once near its end, each side by side with a plain SSE2 read of
// the same bytes, the most any search of them can do.
#include "bench_timing.h"
#include "game/pattern.h"
#include "game/signature.h"
#include "game_image.h"
#include "plain_read.h"
#include "wine_code.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <windows.h>

namespace {

using namespace ampleform;

constexpr std::uint64_t kCodeOffset = 0x100000;
// Also the distance from the code's end at which unique_near_the_end starts, so that the last
// signature still lies wholly inside the code. The result line in main spells out 16 tokens in its
// text and has to change along with this.
constexpr std::size_t kPatternTokens = 16;
constexpr int kRounds = 15;
constexpr std::size_t kPageSize = 0x1000;

// Volatile, so the compiler has to store the read's result and cannot drop the read as work nobody
// uses.
volatile std::uint64_t g_sink;

// A signature as the plug-in writes them: tokens from the code at a start,
// with wildcards where the code holds a call's displacement.
struct Signature {
    std::string what;
    std::size_t start = 0;
    std::string text;
};

std::string signature_text(std::span<const std::uint8_t> code, std::size_t start,
                           std::size_t wildcards_from, std::size_t wildcards) {
    std::string text;
    for (std::size_t i = 0; i < kPatternTokens; ++i) {
        // Two characters, a space and the terminator fill the four bytes exactly; tokens in the
        // wildcard range keep this initial text.
        char token[4] = "?? ";
        if (i < wildcards_from || i >= wildcards_from + wildcards)
            std::snprintf(token, sizeof token, "%02X ", code[start + i]);
        text += token;
    }
    return text;
}

// Every start of code where the pattern matches, up to two.
std::size_t matches_in(std::span<const std::uint8_t> code, const Pattern& pattern) {
    // Counting stops at two because the caller only asks whether there is exactly one. The
    // pattern's size is added to at, not taken from the code's size, so code shorter than the
    // pattern gives 0 without wrapping below zero.
    std::size_t count = 0;
    for (std::size_t at = 0; at + pattern.size() <= code.size() && count < 2; ++at)
        count += matches(pattern, code.data() + at) ? 1 : 0;
    return count;
}

// The last start in code that begins with prefix and whose signature occurs
// nowhere else.
std::optional<Signature> unique_near_the_end(std::span<const std::uint8_t> code,
                                             const std::string& what,
                                             std::span<const std::uint8_t> prefix,
                                             std::size_t wildcards) {
    // Goes backwards, so that a front-to-back search has nearly all of the code to cover before
    // its hit. Needs at least kPatternTokens bytes of code, since the subtraction is unsigned.
    for (std::size_t start = code.size() - kPatternTokens; start > 0; --start) {
        // This cheap comparison comes first because counting matches may walk the whole code for a
        // single candidate.
        if (!std::equal(prefix.begin(), prefix.end(), code.begin() + start))
            continue;
        std::string text = signature_text(code, start, prefix.size(), wildcards);
        // The candidate matches at its own start, so a count of one means that no other place
        // matches.
        if (matches_in(code, parse_pattern(text, kSearchTokens)) == 1)
            return Signature{what, start, std::move(text)};
    }
    return std::nullopt;
}

std::uint8_t rarest_byte(std::span<const std::uint8_t> code) {
    std::array<std::size_t, 256> counts{};
    for (const std::uint8_t byte : code)
        ++counts[byte];
    std::size_t rarest = 0;
    for (std::size_t value = 1; value < counts.size(); ++value) {
        // Values that do not occur are passed over, and a rarest that does not occur gives way to
        // the first value that does. With no 00, seven 05 and three 09, rarest goes from 0 to 5 to
        // 9. On a tie the lower value stays.
        if (counts[value] != 0 && (counts[rarest] == 0 || counts[value] < counts[rarest]))
            rarest = value;
    }
    return static_cast<std::uint8_t>(rarest);
}

} // namespace

int main() {
    const bench::CodeSample sample = bench::wine_code(standin::kImageSize - kCodeOffset);
    if (sample.bytes.empty()) {
        std::printf("no 64-bit PE DLLs of Wine's found (through WINEDLLDIR0, ...): the signature "
                    "search is measured on real code only, run under Wine\n");
        return 1;
    }
    const double bytes = static_cast<double>(sample.bytes.size());
    std::printf("code: %.1f MiB, the .text sections of %zu 64-bit PE DLLs in %s, as one code "
                "region of a stand-in image\n",
                bytes / (1u << 20), sample.dlls, sample.folder.c_str());

    standin::GameImage image;
    // Rounded up to whole pages: 0x1001 bytes of code take 0x2000.
    const std::size_t committed = (sample.bytes.size() + kPageSize - 1) / kPageSize * kPageSize;
    // The pages start out writable for the copy and become executable and read-only afterwards, as
    // a code region is.
    image.commit(kCodeOffset, committed, PAGE_READWRITE);
    image.write(kCodeOffset, sample.bytes);
    DWORD previous = 0;
    VirtualProtect(image.at(kCodeOffset), committed, PAGE_EXECUTE_READ, &previous);
    // Views the copy in the image, without the padding of its last page, so the plain read covers
    // the very memory that is searched.
    const std::span<const std::uint8_t> code(
        reinterpret_cast<const std::uint8_t*>(image.at(kCodeOffset)), sample.bytes.size());

    const std::uint8_t mov[] = {0x48, 0x8B};
    const std::uint8_t call[] = {0xE8};
    const std::uint8_t rare[] = {rarest_byte(code)};
    char rare_what[40];
    std::snprintf(rare_what, sizeof rare_what, "starting %02X (the rarest byte)", rare[0]);
    // The prefix's length is also where the wildcards begin, so the four of the call signature
    // fall right behind its E8.
    const std::optional<Signature> signatures[] = {
        unique_near_the_end(code, "starting 48 8B", mov, 0),
        unique_near_the_end(code, "starting E8 ?? ?? ?? ??", call, 4),
        unique_near_the_end(code, rare_what, rare, 0),
    };

    bool all_found = true;
    for (const std::optional<Signature>& signature : signatures) {
        if (!signature) {
            std::printf("no signature that occurs once in the code\n");
            return 1;
        }
        const std::uintptr_t planted =
            reinterpret_cast<std::uintptr_t>(code.data()) + signature->start;
        bool found = true;
        // The result is checked in every round and gathered with &=, so one wrong address in any
        // round counts as a failure.
        const auto [search, read] = bench::side_by_side(
            kRounds,
            [&] { found &= find_unique_in_image(image.address(0), signature->text) == planted; },
            [&] { g_sink = bench::plain_read(code.data(), code.size()); });
        std::printf("\nsignature %s, 16 tokens, %zu bytes before the code's end:\n  %s\n",
                    signature->what.c_str(), code.size() - signature->start,
                    signature->text.c_str());
        bench::print_rounds("  find_unique", search, 1e3, "ms", bytes);
        bench::print_rounds("  SSE2 read of the same bytes", read, 1e3, "ms", bytes);
        // A miss still lets the remaining signatures run and only changes the exit code, while a
        // signature that could not be made ends the program at once.
        if (!found) {
            std::printf("  find_unique did NOT find it\n");
            all_found = false;
        }
        // Both times are set against the same number of bytes, so the bandwidth ratio is the
        // inverse of the time ratio: a read of 10 ms against a search of 20 ms gives 0.50.
        std::printf("  ratio of find_unique's bandwidth to the read's: %.2f\n",
                    read.median / search.median);
    }
    return all_found ? 0 : 1;
}
