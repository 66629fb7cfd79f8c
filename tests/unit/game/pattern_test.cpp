#include "game/pattern.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace ampleform {
namespace {

// The pattern written back as tokens, wildcards as "??".
std::string tokens(const Pattern& pattern) {
    std::string text;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        char token[4] = "??";
        if (pattern.mask[i] != 0)
            std::snprintf(token, sizeof token, "%02X", pattern.bytes[i]);
        if (i > 0)
            text += ' ';
        text += token;
    }
    return text;
}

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

struct RegionCase {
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
        RegionCase{"SpoiltPattern", bytes_of({0x48}), "48 G", 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Matches, HonoursEveryWildcardIncludingTheFirst) {
    const std::vector<std::uint8_t> memory = bytes_of({0x5A, 0x8B, 0x07});
    EXPECT_TRUE(matches(parse_pattern("?? 8B ??", 64), memory.data()));
    EXPECT_TRUE(matches(parse_pattern("5A 8B 07", 64), memory.data()));
    EXPECT_FALSE(matches(parse_pattern("5A 8B 08", 64), memory.data()));
    EXPECT_FALSE(matches(parse_pattern("", 64), memory.data()));
}

} // namespace
} // namespace ampleform
