/*
 * Tables check how setting text becomes a 64-bit integer, a hexadecimal number or a float. The
 * parsers skip leading blanks, take the longest start that forms a number and give 0 when there is
 * none; values that are too large saturate. A result of 0 therefore cannot tell "0" from "abc",
 * which is what the NumberFit results at the end are for. The locale test changes state of the
 * whole process and has to put it back.
 */
#include "persist/settings_reader.h"

#include <clocale>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace ampleform {
namespace {

using namespace std::string_literals;

constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kInt64Min = std::numeric_limits<std::int64_t>::min();
constexpr std::uint64_t kUint64Max = std::numeric_limits<std::uint64_t>::max();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// The text is a std::string rather than a char pointer so that a case can contain a NUL byte.
template <typename T>
struct ValueCase {
    std::string text;
    T expected;
};

// PrintToString quotes and escapes the text, which keeps tabs, line feeds and NUL bytes visible in
// failure messages.
template <typename T>
void PrintTo(const ValueCase<T>& value_case, std::ostream* out) {
    *out << ::testing::PrintToString(value_case.text) << " -> " << value_case.expected;
}

class DecimalValues : public ::testing::TestWithParam<ValueCase<std::int64_t>> {};

// The C standard leaves atol undefined on overflow, so stopping at the 64-bit limits is a rule set
// by this table.
TEST_P(DecimalValues, FollowAtolAndSaturate) {
    EXPECT_EQ(parse_decimal(GetParam().text), GetParam().expected);
}

// A sign counts only directly before a digit, so "- 3" and "+-3" give 0. "0x10" stops at the x and
// gives 0, while "007" is plain decimal 7. The NUL case is split into two literals because "\02"
// would be one octal escape; the number ends at the NUL, giving 1.
INSTANTIATE_TEST_SUITE_P(
    Atol, DecimalValues,
    ::testing::Values(ValueCase<std::int64_t>{"42", 42}, ValueCase<std::int64_t>{" 1", 1},
                      ValueCase<std::int64_t>{" \t\n\v\f\r3", 3}, ValueCase<std::int64_t>{"-7", -7},
                      ValueCase<std::int64_t>{"+5", 5}, ValueCase<std::int64_t>{"12abc", 12},
                      ValueCase<std::int64_t>{"3.9", 3}, ValueCase<std::int64_t>{"1 2", 1},
                      ValueCase<std::int64_t>{"abc", 0}, ValueCase<std::int64_t>{"", 0},
                      ValueCase<std::int64_t>{"-", 0}, ValueCase<std::int64_t>{"- 3", 0},
                      ValueCase<std::int64_t>{"+-3", 0}, ValueCase<std::int64_t>{"--3", 0},
                      ValueCase<std::int64_t>{"0x10", 0}, ValueCase<std::int64_t>{"007", 7},
                      ValueCase<std::int64_t>{"1\0"
                                              "2"s,
                                              1},
                      ValueCase<std::int64_t>{"9223372036854775807", kInt64Max},
                      ValueCase<std::int64_t>{"9223372036854775808", kInt64Max},
                      ValueCase<std::int64_t>{"99999999999999999999999", kInt64Max},
                      ValueCase<std::int64_t>{"-9223372036854775808", kInt64Min},
                      ValueCase<std::int64_t>{"-9223372036854775809", kInt64Min},
                      ValueCase<std::int64_t>{"-99999999999999999999999", kInt64Min}));

class HexValues : public ::testing::TestWithParam<ValueCase<std::uint64_t>> {};

TEST_P(HexValues, FollowStrtoullInBase16) {
    EXPECT_EQ(parse_hex(GetParam().text), GetParam().expected);
}

// A minus negates modulo 2^64, so "-1" gives the maximum and "-FFFFFFFFFFFFFFFF" gives 1. Overflow
// wins over the sign: 17 digits give the maximum with or without a minus. A prefix without a hex
// digit after it leaves just its 0 as the number, so "0xg" gives 0.
INSTANTIATE_TEST_SUITE_P(
    Strtoull, HexValues,
    ::testing::Values(ValueCase<std::uint64_t>{"7FF6A0B01000", 0x7FF6A0B01000},
                      ValueCase<std::uint64_t>{"ff", 0xFF}, ValueCase<std::uint64_t>{"0x1f", 0x1F},
                      ValueCase<std::uint64_t>{"0X1F", 0x1F}, ValueCase<std::uint64_t>{" 10", 0x10},
                      ValueCase<std::uint64_t>{"12 34", 0x12}, ValueCase<std::uint64_t>{"1g", 1},
                      ValueCase<std::uint64_t>{"g", 0}, ValueCase<std::uint64_t>{"", 0},
                      ValueCase<std::uint64_t>{"0x", 0}, ValueCase<std::uint64_t>{"0xg", 0},
                      ValueCase<std::uint64_t>{"0x0x1", 0}, ValueCase<std::uint64_t>{"+0x2", 2},
                      ValueCase<std::uint64_t>{"-1", kUint64Max},
                      ValueCase<std::uint64_t>{"-0x10", 0 - std::uint64_t{0x10}},
                      ValueCase<std::uint64_t>{"FFFFFFFFFFFFFFFF", kUint64Max},
                      ValueCase<std::uint64_t>{"-FFFFFFFFFFFFFFFF", 1},
                      ValueCase<std::uint64_t>{"10000000000000000", kUint64Max},
                      ValueCase<std::uint64_t>{"-10000000000000000", kUint64Max}));

class RealValues : public ::testing::TestWithParam<ValueCase<float>> {};

TEST_P(RealValues, FollowStrtodNarrowedToFloat) {
    const float value = parse_real(GetParam().text);
    EXPECT_EQ(value, GetParam().expected);
    // Zero and minus zero compare equal, so the sign bit needs its own check for cases such as
    // "-0" and "-1e-400".
    EXPECT_EQ(std::signbit(value), std::signbit(GetParam().expected));
}

// An exponent counts only when complete: "1e" gives 1, and "0x1.8p+-3" gives 1.5. "1e39" fits a
// double but becomes infinity as a float. Range is judged on the whole number, not on the digits
// alone: 1 with 400 zeros and e-390 is 1e10. In "-0x1Ap-1", 0x1A is 26 and p-1 halves it, giving
// -13. "-0xinf" stops at the x and keeps the sign of its zero.
INSTANTIATE_TEST_SUITE_P(
    Strtod, RealValues,
    ::testing::Values(
        ValueCase<float>{"1.5", 1.5f}, ValueCase<float>{" -2.25", -2.25f},
        ValueCase<float>{"+3", 3.0f}, ValueCase<float>{".5", 0.5f}, ValueCase<float>{"5.", 5.0f},
        ValueCase<float>{"0.1", static_cast<float>(0.1)}, ValueCase<float>{"1e3", 1000.0f},
        ValueCase<float>{"2.5E-1", 0.25f}, ValueCase<float>{"1e", 1.0f},
        ValueCase<float>{"1,5", 1.0f}, ValueCase<float>{"35cm", 35.0f},
        ValueCase<float>{"abc", 0.0f}, ValueCase<float>{"", 0.0f}, ValueCase<float>{".", 0.0f},
        ValueCase<float>{"--1", 0.0f}, ValueCase<float>{"-", 0.0f}, ValueCase<float>{"-x1", 0.0f},
        ValueCase<float>{"+-1", 0.0f}, ValueCase<float>{"-0", -0.0f},
        ValueCase<float>{"0x1p3", 8.0f}, ValueCase<float>{"0X.8", 0.5f},
        ValueCase<float>{"-0x1Ap-1", -13.0f}, ValueCase<float>{"0x", 0.0f},
        ValueCase<float>{"0xg", 0.0f}, ValueCase<float>{"0x-1", 0.0f},
        ValueCase<float>{"-0xinf", -0.0f}, ValueCase<float>{"0xnan", 0.0f},
        ValueCase<float>{"inf", kInfinity}, ValueCase<float>{"-Infinity", -kInfinity},
        ValueCase<float>{"1e39", kInfinity}, ValueCase<float>{"1e400", kInfinity},
        ValueCase<float>{"-1e400", -kInfinity}, ValueCase<float>{"1e-400", 0.0f},
        ValueCase<float>{"-1e-400", -0.0f}, ValueCase<float>{"1e99999999999999999999", kInfinity},
        ValueCase<float>{std::string("1").append(400, '0'), kInfinity},
        ValueCase<float>{std::string("0.").append(400, '0') + "1", 0.0f},
        ValueCase<float>{"0.0001e400", kInfinity},
        ValueCase<float>{std::string("1").append(400, '0') + "e-390", 1e10f},
        ValueCase<float>{"0x1p99999", kInfinity}, ValueCase<float>{"0x1p-99999", 0.0f},
        ValueCase<float>{"0x1.8p+-3", 1.5f}, ValueCase<float>{"0x1.8p+-3000000000", 1.5f},
        ValueCase<float>{"0x1p-+3", 1.0f}, ValueCase<float>{"0x1p", 1.0f},
        ValueCase<float>{"0x1P+2", 4.0f}));

// NaN is unequal even to itself, so these texts cannot go in the table above, which compares with
// EXPECT_EQ.
TEST(RealValueReading, NotANumberIsRead) {
    EXPECT_TRUE(std::isnan(parse_real("nan")));
    EXPECT_TRUE(std::isnan(parse_real(" -NaN(1)")));
}

// A decimal comma locale must not change how files are read.
TEST(RealValueReading, DecimalPointDoesNotFollowTheLocale) {
    // The name is copied into a string because later setlocale calls may overwrite the storage
    // behind the returned pointer.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    bool comma_locale = false;
    // Locale names differ between systems, so several are tried. The decimal point is checked too,
    // since a locale that can be set need not use a comma.
    for (const char* name : {"de_DE.UTF-8", "de_DE", "German", "fr_FR.UTF-8", "French"}) {
        if (std::setlocale(LC_NUMERIC, name) != nullptr &&
            std::localeconv()->decimal_point == std::string(",")) {
            comma_locale = true;
            break;
        }
    }
    // Both texts are parsed while the comma locale is active, and the old locale is restored
    // before a skip can leave the function. Otherwise later tests would run with the comma.
    const float value = parse_real("1.5");
    const float with_comma = parse_real("1,5");
    std::setlocale(LC_NUMERIC, previous.c_str());
    // Without a comma locale the results would prove nothing, so the test is skipped rather than
    // passed.
    if (!comma_locale) {
        GTEST_SKIP() << "no locale with a decimal comma here";
    }
    EXPECT_EQ(value, 1.5f);
    EXPECT_EQ(with_comma, 1.0f);
}

// How much of a value each conversion takes, as the check tells players.
TEST(NumberFits, SayWhetherTheWholeValueIsTheNumber) {
    // A function pointer in each row lets one table drive all three fit functions.
    struct Case {
        NumberFit (*fit)(const std::string&);
        const char* text;
        NumberFit expected;
    };
    constexpr NumberFit whole = NumberFit::whole, after = NumberFit::text_after,
                        none = NumberFit::none;
    // Blanks after a number still count as whole, and so does a number out of range such as
    // "1e999". A lone "0x" is text_after, not none, because its 0 is a number and the x is left
    // over. The empty string gives none.
    const Case cases[] = {
        {decimal_fit, "13", whole},
        {decimal_fit, " -3 \t", whole},
        {decimal_fit, "99999999999999999999", whole},
        {decimal_fit, "2x", after},
        {decimal_fit, "3.9", after},
        {decimal_fit, "abc", none},
        {decimal_fit, "", none},
        {decimal_fit, "--3", none},
        {hex_fit, "7FF6A0B01000", whole},
        {hex_fit, "0x1f ", whole},
        {hex_fit, "1g", after},
        {hex_fit, "0x", after},
        {hex_fit, "0xg", after},
        {hex_fit, "zz", none},
        {real_fit, "12.5", whole},
        {real_fit, "-1e3", whole},
        {real_fit, "0x1p3", whole},
        {real_fit, "inf", whole},
        {real_fit, "nan", whole},
        {real_fit, "1e999", whole},
        {real_fit, "80 %", after},
        {real_fit, "0x", after},
        {real_fit, "big", none},
        {real_fit, "--1", none},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.fit(c.text), c.expected) << c.text;
}

} // namespace
} // namespace ampleform
