/*
 * Checks the byte patterns used to find code: reading them from text, searching a region for them,
 * and testing them at one address. Parsing gives two arrays of equal length, bytes and mask, and
 * an empty pattern when the text is spoilt; the search reports the first match and a count that
 * stops at two, enough to tell a unique match from an ambiguous one. Hand-written cases come
 * first, then every start in many region sizes, then random regions compared with a plain search
 * that serves as the reference.
 */
#include "game/pattern.h"

#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <span>
#include <string>
#include <vector>

namespace ampleform {
namespace {

// The pattern written back as tokens, wildcards as "??".
std::string tokens(const Pattern& pattern) {
    std::string text;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // Starts out as a wildcard and is overwritten when the mask says the byte counts; four
        // chars hold two digits and the NUL.
        char token[4] = "??";
        if (pattern.mask[i] != 0)
            std::snprintf(token, sizeof token, "%02X", pattern.bytes[i]);
        if (i > 0)
            text += ' ';
        text += token;
    }
    return text;
}

// An empty parsed string means the whole pattern is dropped, not just the bad token.
struct ParseCase {
    const char* text;
    std::size_t max_tokens;
    const char* parsed;
};

class ParsePattern : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParsePattern, ReadsTokensFromTheLeft) {
    const Pattern pattern = parse_pattern(GetParam().text, GetParam().max_tokens);
    EXPECT_EQ(tokens(pattern), GetParam().parsed);
    EXPECT_EQ(pattern.bytes.size(), pattern.mask.size());
}

// Spaces between tokens are optional, but a token can't be split: "4 8" is spoilt, not 48. A token
// that starts with ? is a wildcard and takes a digit right after it along, so "?A 48" has two
// tokens, not three.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParsePattern,
    ::testing::Values(ParseCase{"48 8B ?? 05", 96, "48 8B ?? 05"},
                      ParseCase{"488B??05", 96, "48 8B ?? 05"},
                      ParseCase{"  48   8b  ", 96, "48 8B"}, ParseCase{"?A 48", 96, "?? 48"},
                      ParseCase{"48 ?", 96, "48 ??"}, ParseCase{"01 02 03 04", 2, "01 02"},
                      // What lies past the last token read is never looked at.
                      ParseCase{"01 02 zz", 2, "01 02"},
                      // A token that is not two hexadecimal digits spoils the pattern.
                      ParseCase{"48 8G", 96, ""}, ParseCase{"48 8", 96, ""},
                      ParseCase{"48 -1", 96, ""}, ParseCase{"4 8", 96, ""}, ParseCase{"", 96, ""},
                      ParseCase{"48", 0, ""}));

// The zero matters to the masked comparison: any byte & 0 equals 0, so a wildcard past the first
// place matches without a special case. It is also why a leading wildcard, compared literally by
// the region search, matches only a 0.
TEST(ParsePattern, GivesAWildcardTheByteZero) {
    const Pattern pattern = parse_pattern("?? 41", 96);
    ASSERT_EQ(pattern.size(), 2u);
    EXPECT_EQ(pattern.bytes[0], 0);
    EXPECT_EQ(pattern.mask[0], 0);
}

std::vector<std::uint8_t> bytes_of(std::initializer_list<int> values) {
    std::vector<std::uint8_t> bytes;
    for (int value : values)
        bytes.push_back(static_cast<std::uint8_t>(value));
    return bytes;
}

// size bytes of filler code with bytes planted at offset.
std::vector<std::uint8_t> planted(std::size_t size, std::size_t offset,
                                  std::initializer_list<int> values) {
    std::vector<std::uint8_t> region(size, 0x90);
    std::size_t at = offset;
    // at() throws when the values run past the region, so a badly written case can't write outside
    // it.
    for (int value : values)
        region.at(at++) = static_cast<std::uint8_t>(value);
    return region;
}

struct RegionCase {
    // Becomes the end of the test's name, so it must be unique here and made of letters, digits
    // and underscores.
    const char* name;
    std::vector<std::uint8_t> region;
    const char* pattern;
    std::size_t count;
    std::size_t first;
};

class FindInRegion : public ::testing::TestWithParam<RegionCase> {};

TEST_P(FindInRegion, CountsUpToTwoMatches) {
    const RegionCase& c = GetParam();
    const RegionMatches found = find_in_region(c.region, parse_pattern(c.pattern, 96));
    EXPECT_EQ(found.count, c.count);
    // Without a match there is no position to speak of, so first is left unchecked.
    if (c.count > 0) {
        EXPECT_EQ(found.first, c.first);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FindInRegion,
    ::testing::Values(
        RegionCase{"One", bytes_of({0x90, 0x48, 0x8B, 0x05, 0x90}), "48 8B 05", 1, 1},
        RegionCase{"OneWithAWildcard", bytes_of({0x48, 0x8B, 0x07, 0x05}), "48 8B ?? 05", 1, 0},
        RegionCase{"AtTheVeryEnd", bytes_of({0x90, 0x90, 0x48, 0x8B}), "48 8B", 1, 2},
        RegionCase{"Two", bytes_of({0x48, 0x8B, 0x90, 0x48, 0x8B}), "48 8B", 2, 0},
        RegionCase{"TwoOverlapping", bytes_of({0xCC, 0xCC, 0xCC}), "CC CC", 2, 0},
        RegionCase{"StopsCountingAtTwo", bytes_of({0xCC, 0xCC, 0xCC, 0xCC}), "CC", 2, 0},
        RegionCase{"RunningPastTheEnd", bytes_of({0x90, 0x90, 0x48}), "48 8B", 0, 0},
        RegionCase{"WildcardFirstMatchesZero", bytes_of({0x00, 0x8B, 0x48, 0x8B}), "?? 8B", 1, 0},
        RegionCase{"WildcardFirstMatchesNothingElse", bytes_of({0x48, 0x8B}), "?? 8B", 0, 0},
        RegionCase{"ShorterThanThePattern", bytes_of({0x48}), "48 8B", 0, 0},
        RegionCase{"EmptyPattern", bytes_of({0x48}), "", 0, 0},
        RegionCase{"SpoiltPattern", bytes_of({0x48}), "48 G", 0, 0},
        // The search anchors on the pattern's rarest bytes, wherever they lie.
        RegionCase{"RarestBytesAtTheEnd", planted(100, 70, {0x48, 0x8B, 0x05, 0x9B, 0xA3}),
                   "48 8B 05 9B A3", 1, 70},
        RegionCase{"RarestBytesAtTheEndWithTheFirstWrong",
                   planted(100, 70, {0x49, 0x8B, 0x05, 0x9B, 0xA3}), "48 8B 05 9B A3", 0, 0},
        RegionCase{"RarestBytesAtTheVeryEnd", planted(40, 35, {0x48, 0x8B, 0x05, 0x9B, 0xA3}),
                   "48 8B 05 9B A3", 1, 35},
        RegionCase{"OneByte", planted(70, 3, {0xA7}), "A7", 1, 3},
        RegionCase{"OneByteTwice", [] {
                       // planted writes one run of bytes, so the second match, on the region's
                       // very last byte, is added by hand.
                       auto region = planted(70, 17, {0xA7});
                       region[69] = 0xA7;
                       return region;
                   }(),
                   "A7", 2, 17},
        RegionCase{"OneByteLast", planted(70, 69, {0xA7}), "A7", 1, 69},
        RegionCase{"ShorterThanABlock", planted(10, 6, {0xE8, 0x01, 0x02}), "E8 01 02", 1, 6},
        RegionCase{"InTheLast15Bytes", planted(48, 41, {0xE8, 0x01, 0x02, 0xB3}), "E8 01 02 B3",
                   1, 41},
        RegionCase{"InTheLast15BytesAfterAWideBlock",
                   planted(83, 79, {0xE8, 0x01, 0x02, 0xB3}), "E8 01 02 B3", 1, 79},
        // Wildcards are never anchors: they hold any byte, not the 0 they
        // are kept as.
        RegionCase{"WildcardsBesideEqualBytes", planted(40, 30, {0x00, 0x05, 0x00}), "00 ?? 00",
                   1, 30},
        RegionCase{"WildcardsWhereTheRareBytesAre", planted(40, 20, {0x48, 0xA3, 0x9B, 0x8B}),
                   "48 ?? ?? 8B", 1, 20},
        RegionCase{"OnlyWildcardsMatchAZeroFirst", planted(40, 33, {0x00}), "?? ?? ??", 1, 33}),
    [](const auto& info) { return std::string(info.param.name); });

// Every block size the search works in, and one past and short of each.
TEST(FindInRegion, FindsAMatchAtEveryStartOfEveryRegionSize) {
    for (const char* text :
         {"A3", "48 8B ?? 9B", "E8 ?? ?? ?? ?? 48 8B 05 00 00 00 00 C3 CC CC 90 B3"}) {
        // The three patterns are 1, 4 and 17 bytes long.
        const Pattern pattern = parse_pattern(text, 96);
        std::vector<std::uint8_t> bytes = pattern.bytes;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            // Wildcard places get a byte other than the 0 they are stored as; a search that
            // compared them literally would then miss the match.
            if (pattern.mask[i] == 0)
                bytes[i] = 0x77;
        }
        // Starts with the region the pattern just fills and tries every place where it fits: 4
        // bytes in a region of 10 go at 0 to 6. The filler 0x90 is never a pattern's first byte,
        // and no first byte comes twice in its pattern, so exactly one match is right.
        for (std::size_t size = pattern.size(); size <= 150; ++size) {
            for (std::size_t start = 0; start + pattern.size() <= size; ++start) {
                // Exactly the region's bytes: a read past them is caught.
                std::vector<std::uint8_t> region(size, 0x90);
                std::copy(bytes.begin(), bytes.end(), region.begin() + start);
                const RegionMatches found = find_in_region(region, pattern);
                ASSERT_EQ(found.count, 1u) << text << " in " << size << " at " << start;
                ASSERT_EQ(found.first, start) << text << " in " << size;
            }
        }
    }
}

// The plain rule: every start where the whole pattern fits, its first byte
// compared literally.
RegionMatches every_start(std::span<const std::uint8_t> region, const Pattern& pattern) {
    // Adding the pattern's size to start, rather than subtracting it from the region's, keeps the
    // unsigned test right when the region is the shorter one. The pattern must not be empty, since
    // bytes[0] is read at each start tried.
    RegionMatches found;
    for (std::size_t start = 0; start + pattern.size() <= region.size() && found.count < 2;
         ++start) {
        bool match = region[start] == pattern.bytes[0];
        for (std::size_t i = 1; i < pattern.size(); ++i)
            match &= (region[start + i] & pattern.mask[i]) == pattern.bytes[i];
        // count++ yields the old count, so first is set by the first match only; the second just
        // ends the loop.
        if (match && found.count++ == 0)
            found.first = start;
    }
    return found;
}

// Regions of a few byte values, rare and common in code alike, so that
// anchors, near misses and second matches all come up.
TEST(FindInRegion, AgreesWithTryingEveryStart) {
    constexpr std::uint8_t kValues[] = {0x00, 0x48, 0x8B, 0xA3, 0x9B};
    // A fixed seed gives the same 4000 rounds on each run, so a failure can be repeated.
    std::uint32_t seed = 0xC0FFEE;
    const auto next = [&](std::uint32_t below) {
        seed = seed * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short cycles, so the lowest 8 are dropped.
        // below must not be 0, as it is the divisor.
        return (seed >> 8) % below;
    };
    for (int round = 0; round < 4000; ++round) {
        // Sizes run from 0 to 159, so empty regions and ones shorter than the pattern come up too.
        std::vector<std::uint8_t> region(next(160));
        for (std::uint8_t& byte : region)
            byte = kValues[next(std::size(kValues))];
        std::string text;
        const std::size_t length = 1 + next(20);
        // The pattern is copied from a place in the region so that it often does match. An empty
        // region has no such place, and next(0) would divide by zero.
        const std::size_t from =
            region.empty() ? 0 : next(static_cast<std::uint32_t>(region.size()));
        for (std::size_t i = 0; i < length; ++i) {
            char token[4] = "??";
            // About one token in four stays a wildcard, the first one included.
            if (next(4) != 0) {
                // Past the region's end the bytes are random: with 10 bytes and from = 8, tokens 0
                // and 1 are copied and the rest made up, giving a pattern that runs off the end.
                const std::uint8_t byte =
                    from + i < region.size() ? region[from + i] : kValues[next(5)];
                std::snprintf(token, sizeof token, "%02X", byte);
            }
            text += token;
        }
        const Pattern pattern = parse_pattern(text, 96);
        const RegionMatches expected = every_start(region, pattern);
        const RegionMatches found = find_in_region(region, pattern);
        ASSERT_EQ(found.count, expected.count) << text << " in " << region.size() << " bytes";
        if (expected.count > 0) {
            ASSERT_EQ(found.first, expected.first) << text;
        }
    }
}

// Unlike the region search, matches lets a leading wildcard stand for any byte, here 5A. It gets a
// bare pointer and no length, so the caller must have as many readable bytes as the pattern has
// tokens. An empty pattern matches nothing.
TEST(Matches, HonoursEveryWildcardIncludingTheFirst) {
    const std::vector<std::uint8_t> memory = bytes_of({0x5A, 0x8B, 0x07});
    EXPECT_TRUE(matches(parse_pattern("?? 8B ??", 64), memory.data()));
    EXPECT_TRUE(matches(parse_pattern("5A 8B 07", 64), memory.data()));
    EXPECT_FALSE(matches(parse_pattern("5A 8B 08", 64), memory.data()));
    EXPECT_FALSE(matches(parse_pattern("", 64), memory.data()));
}

} // namespace
} // namespace ampleform
