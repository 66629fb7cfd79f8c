#include "game/offsets.h"
#include "game/signature.h"
#include "game_image.h"

#include <array>
#include <cstdio>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace ampleform {
namespace {

// Code regions near the image's end, apart from everything else the stand-in
// keeps in its image: two separate ones, two adjacent ones of different
// protections, a data region and a guarded code region.
constexpr GameOffset kCodeA = 0x0B000000;
constexpr GameOffset kCodeB = 0x0B010000;
constexpr GameOffset kCodeBeforeSeam = 0x0B020000;
// Exactly kCodeBeforeSeam + 0x1000, so no gap lies between the two regions; only their protections
// keep them apart.
constexpr GameOffset kSeam = 0x0B021000;
constexpr GameOffset kData = 0x0B030000;
constexpr GameOffset kGuardedCode = 0x0B040000;

// Bytes unlikely anywhere else in the image, from a fixed generator.
std::vector<std::uint8_t> signature_bytes(std::size_t count, std::uint32_t seed = 0x5EED) {
    std::vector<std::uint8_t> bytes(count);
    for (std::uint8_t& byte : bytes) {
        seed = seed * 1664525u + 1013904223u;
        byte = static_cast<std::uint8_t>(seed >> 24);
    }
    return bytes;
}

std::string pattern_text(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    for (std::uint8_t byte : bytes) {
        // Two digits, a space and the terminating null. Each byte so takes three characters, and
        // token n starts at 3 * n, which the tests rely on when they edit a pattern.
        char token[4];
        std::snprintf(token, sizeof token, "%02X ", byte);
        text += token;
    }
    return text;
}

class SignatureSearch : public ::testing::Test {
  protected:
    SignatureSearch() {
        // Two pages, so that two copies can lie far apart and still be in one region.
        image.commit(kCodeA, 0x2000, PAGE_EXECUTE_READ);
        image.commit(kCodeB, 0x1000, PAGE_EXECUTE_READ);
        image.commit(kCodeBeforeSeam, 0x1000, PAGE_EXECUTE_READ);
        image.commit(kSeam, 0x1000, PAGE_EXECUTE_READWRITE);
        image.commit(kData, 0x1000, PAGE_READWRITE);
        image.commit(kGuardedCode, 0x1000, PAGE_EXECUTE_READ | PAGE_GUARD);
    }

    std::uintptr_t address(GameOffset offset) const {
        return reinterpret_cast<std::uintptr_t>(image.at(offset));
    }
    void put(GameOffset offset, const std::vector<std::uint8_t>& bytes) {
        image.write(offset, bytes);
    }
    std::optional<std::uintptr_t> find(const std::string& pattern) const {
        return find_unique_in_image(address(0), pattern);
    }

    standin::GameImage image;
    // Members are initialised in the order of their declaration: pattern is made from code and has
    // to stay below it.
    const std::vector<std::uint8_t> code = signature_bytes(12);
    const std::string pattern = pattern_text(code);
};

TEST_F(SignatureSearch, FindsTheOnePlaceWithTheCode) {
    put(kCodeA + 0x123, code);
    EXPECT_EQ(find(pattern), address(kCodeA + 0x123));
    std::string wildcards = pattern;
    // Characters 3 and 18 start tokens 1 and 6, counted from 0. Two characters replace two, so the
    // second position isn't shifted by the first change.
    wildcards.replace(3, 2, "??").replace(18, 2, "??");
    EXPECT_EQ(find(wildcards), address(kCodeA + 0x123));
}

TEST_F(SignatureSearch, FindsNothingWhereTheCodeIsTwiceInOneRegion) {
    put(kCodeA + 0x100, code);
    put(kCodeA + 0x1800, code);
    EXPECT_EQ(find(pattern), std::nullopt);
}

TEST_F(SignatureSearch, FindsNothingWhereTheCodeIsOnceInEachOfTwoRegions) {
    put(kCodeA + 0x100, code);
    put(kCodeB + 0x100, code);
    EXPECT_EQ(find(pattern), std::nullopt);
}

TEST_F(SignatureSearch, DoesNotMatchAcrossARegionsEnd) {
    // Half in the last bytes of one region, half in the next region on.
    put(kSeam - 6, code);
    EXPECT_EQ(find(pattern), std::nullopt);
    // The copy across the seam is still there, and it doesn't count as a second match either.
    put(kCodeB + 0x40, code);
    EXPECT_EQ(find(pattern), address(kCodeB + 0x40));
}

TEST_F(SignatureSearch, FindsCodeThatEndsARegion) {
    // The next region, of another protection, follows at once.
    put(kSeam - code.size(), code);
    // The last start at which 12 bytes still fit, 0x0B020FF4: a search that stops one place early
    // would miss it.
    EXPECT_EQ(find(pattern), address(kSeam - code.size()));
}

TEST_F(SignatureSearch, FindsAOneBytePatternOnlyWhereItIsOnce) {
    // The very last byte of its region.
    put(kCodeB + 0xFFF, {0xA7});
    EXPECT_EQ(find("A7"), address(kCodeB + 0xFFF));
    put(kCodeA + 0x5, {0xA7});
    EXPECT_EQ(find("A7"), std::nullopt);
}

TEST_F(SignatureSearch, LooksOnlyInCode) {
    put(kData + 0x10, code);
    put(kGuardedCode + 0x10, code);
    EXPECT_EQ(find(pattern), std::nullopt);
    // The copies in data and in guarded code remain, yet this one counts as the only match.
    put(kCodeA + 0x10, code);
    EXPECT_EQ(find(pattern), address(kCodeA + 0x10));
}

TEST_F(SignatureSearch, TakesAWildcardInFirstPlaceForTheByteZero) {
    std::vector<std::uint8_t> other_first = code;
    other_first[0] = 0x5A;
    put(kCodeA + 0x10, other_first);
    // The copy at kCodeA differs in its first byte alone, so a true wildcard there would have
    // matched it.
    const std::string wildcard_first = "??" + pattern.substr(2);
    EXPECT_EQ(find(wildcard_first), std::nullopt);
    std::vector<std::uint8_t> zero_first = code;
    zero_first[0] = 0x00;
    put(kCodeB + 0x10, zero_first);
    EXPECT_EQ(find(wildcard_first), address(kCodeB + 0x10));
}

TEST_F(SignatureSearch, ReadsNoMoreThan96Tokens) {
    const std::vector<std::uint8_t> long_code = signature_bytes(100, 0xC0DE);
    put(kCodeA + 0x200, long_code);
    std::vector<std::uint8_t> tail_differs = long_code;
    // Changes indexes 96 to 99, the 97th to 100th tokens, which the search doesn't compare.
    for (std::size_t i = 96; i < tail_differs.size(); ++i)
        tail_differs[i] ^= 0xFF;
    EXPECT_EQ(find(pattern_text(tail_differs)), address(kCodeA + 0x200));
    std::vector<std::uint8_t> token_96_differs = long_code;
    // Index 95 is the 96th token, the last one that counts.
    token_96_differs[95] ^= 0xFF;
    EXPECT_EQ(find(pattern_text(token_96_differs)), std::nullopt);
}

TEST_F(SignatureSearch, NeedsAPatternToSearchFor) {
    put(kCodeA + 0x10, code);
    EXPECT_EQ(find(""), std::nullopt);
    // The pattern's text ends in a space, so the 7 stands as a token of one digit. It spoils the
    // whole pattern, although the 12 tokens before it would match.
    EXPECT_EQ(find(pattern + "7"), std::nullopt);
}

TEST(SignatureSearchBase, ThatIsMissingOrWouldWrapFindsNothing) {
    EXPECT_EQ(find_unique_in_image(0, "C3"), std::nullopt);
    // Only 0x1000 bytes are left above this base, so adding a larger image size to it would wrap
    // around.
    EXPECT_EQ(find_unique_in_image(std::numeric_limits<std::uintptr_t>::max() - 0x1000, "C3"),
              std::nullopt);
}

TEST_F(SignatureSearch, ChecksTheBytesAtAnAddress) {
    put(kData + 0x40, code);
    EXPECT_TRUE(matches_at(address(kData + 0x40), pattern));
    // Unlike in the search, a wildcard in first place fits a byte other than zero here: the code
    // starts with 0xA7.
    EXPECT_TRUE(matches_at(address(kData + 0x40), "?? " + pattern.substr(3)));
    EXPECT_FALSE(matches_at(address(kData + 0x41), pattern));
    EXPECT_FALSE(matches_at(address(0x200000), pattern));
    EXPECT_FALSE(matches_at(0, pattern));
    EXPECT_FALSE(matches_at(address(kData + 0x40), ""));
}

TEST_F(SignatureSearch, ChecksNoMoreThan64TokensAtAnAddress) {
    const std::vector<std::uint8_t> long_code = signature_bytes(70, 0xBEEF);
    put(kData + 0x100, long_code);
    std::vector<std::uint8_t> tail_differs = long_code;
    for (std::size_t i = 64; i < tail_differs.size(); ++i)
        tail_differs[i] ^= 0xFF;
    EXPECT_TRUE(matches_at(address(kData + 0x100), pattern_text(tail_differs)));
    // Index 63 is the 64th token, the last one compared; the differences from index 64 on went
    // unnoticed above.
    tail_differs[63] ^= 0xFF;
    EXPECT_FALSE(matches_at(address(kData + 0x100), pattern_text(tail_differs)));
}

TEST_F(SignatureSearch, FollowsARelativeDisplacement) {
    // A displacement counts from the end of its own four bytes: 0x200 + 4 - 0x40 is 0x1C4, and
    // 0x300 + 4 + 0x1000 is 0x1304. The second target lies beyond the data region's 0x1000 bytes,
    // since only the displacement itself has to be readable.
    image.write_value(kData + 0x200, std::int32_t{-0x40});
    image.write_value(kData + 0x300, std::int32_t{0x1000});
    EXPECT_EQ(relative_target(address(kData + 0x200)), address(kData + 0x204 - 0x40));
    EXPECT_EQ(relative_target(address(kData + 0x300)), address(kData + 0x1304));
    EXPECT_EQ(relative_target(address(0x200000)), std::nullopt);
}

} // namespace
} // namespace ampleform
