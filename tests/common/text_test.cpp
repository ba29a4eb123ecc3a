// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "common/clock.h"
#include "common/text.h"
#include "support/case_name.h"

namespace clockwren {
namespace {

// Pins down how typed text becomes numbers and how numbers and times become text again. Tables
// drive the two delicate steps, reading a leading number into a double and rounding a double to a
// 64-bit integer; the WholeValue test then covers both effects together, from text to whole
// number. The remaining tests fix the widths, padding and cutting of digit, date and clock texts.
// Infinity stands in the tables for a number too large for a double, and an empty optional for one
// too large for the integer.
constexpr double kInf = std::numeric_limits<double>::infinity();

struct ValueCase {
    const char* name;
    std::string text;
    double value;
};

class TextValueTest : public ::testing::TestWithParam<ValueCase> {};

TEST_P(TextValueTest, ReadsTheLeadingNumber) {
    const ValueCase& c = GetParam();
    const double v = TextValue(c.text);
    // EXPECT_DOUBLE_EQ allows a few units in the last place, which would let the largest finite
    // double pass for infinity, so infinities are compared exactly.
    if (std::isinf(c.value)) {
        EXPECT_EQ(v, c.value);
    } else {
        EXPECT_DOUBLE_EQ(v, c.value);
    }
}

// Blanks, tabs and line feeds are skipped even inside a number, so "2 1E2" reads as 21E2 = 2100,
// while a carriage return ends it. In ManyZerosThenExponent the 1 is the 501st decimal place, so
// the value is 10^-501 * 10^502 = 10; scaling the fraction as a double before applying the
// exponent would already have lost it to 0.
INSTANTIATE_TEST_SUITE_P(
    Table, TextValueTest,
    ::testing::Values(
        ValueCase{"Empty", "", 0}, ValueCase{"Letters", "abc", 0},
        ValueCase{"DigitsThenLetters", "8080abc", 8080}, ValueCase{"Exponent", "21E2", 2100},
        ValueCase{"BlankBetweenDigits", "2 1E2", 2100}, ValueCase{"BlanksAround", " 1 2 ", 12},
        ValueCase{"TabsAndLineFeeds", "\t4\n2\t", 42}, ValueCase{"CarriageReturnStops", "4\r2", 4},
        ValueCase{"PlusAndBareFraction", "+.5", 0.5}, ValueCase{"Negative", "-2.5", -2.5},
        ValueCase{"SignThenBlank", "- 3", -3}, ValueCase{"DoubleSign", "--5", 0},
        ValueCase{"ExponentWithoutMantissa", "e5", 0}, ValueCase{"PointOnly", ".", 0},
        ValueCase{"DExponent", "1D2", 100}, ValueCase{"LowerDExponent", "1d2", 100},
        ValueCase{"NegativeExponent", "125e-2", 1.25}, ValueCase{"SignedExponentBlank", "1E + 2", 100},
        ValueCase{"ExponentWithoutDigits", "7E", 7}, ValueCase{"SecondPointStops", "12.5.3", 12.5},
        ValueCase{"CommaStops", "1,5", 1}, ValueCase{"HexIsNotRead", "0x10", 0},
        ValueCase{"LeadingZerosInFraction", "0.00012E4", 1.2},
        ValueCase{"HugeExponent", "1E999999999999", kInf},
        ValueCase{"HugeNegativeNumber", "-1E999999999999", -kInf},
        ValueCase{"HugeExponentPastInt64", "1E99999999999999999999999", kInf},
        ValueCase{"TinyExponent", "1E-999999999999", 0}, ValueCase{"JustPastDouble", "1E309", kInf},
        ValueCase{"ManyZerosThenExponent", "0." + std::string(500, '0') + "1E502", 10},
        ValueCase{"LongDigitRun", std::string(400, '9'), kInf}),
    clockwren::testing::kCaseName);

struct RoundCase {
    const char* name;
    double value;
    std::optional<std::int64_t> whole;
};

class RoundHalfEvenTest : public ::testing::TestWithParam<RoundCase> {};

TEST_P(RoundHalfEvenTest, GoesToTheNearestEvenOnHalves) {
    EXPECT_EQ(RoundHalfEven(GetParam().value), GetParam().whole);
}

// Doubles just below 2^63 are 1024 apart, so 2^63 - 1024 is the largest that still fits. The range
// is lopsided: -2^63 is the smallest 64-bit integer and is accepted, while +2^63 is one past the
// largest and gives no value.
INSTANTIATE_TEST_SUITE_P(
    Table, RoundHalfEvenTest,
    ::testing::Values(
        RoundCase{"TwoAndAHalf", 2.5, 2}, RoundCase{"ThreeAndAHalf", 3.5, 4},
        RoundCase{"MinusTwoAndAHalf", -2.5, -2}, RoundCase{"MinusThreeAndAHalf", -3.5, -4},
        RoundCase{"Half", 0.5, 0}, RoundCase{"MinusHalf", -0.5, 0}, RoundCase{"JustBelowHalf", 2.4999999, 2},
        RoundCase{"JustAboveHalf", 2.5000001, 3}, RoundCase{"Whole", 8080, 8080},
        RoundCase{"LargestBelowTwoTo63", 9223372036854774784.0, 9223372036854774784LL},
        RoundCase{"TwoTo63", 9223372036854775808.0, std::nullopt},
        RoundCase{"MinusTwoTo63", -9223372036854775808.0, std::numeric_limits<std::int64_t>::min()},
        RoundCase{"NineE99", 9E99, std::nullopt}, RoundCase{"MinusNineE99", -9E99, std::nullopt},
        RoundCase{"Infinity", kInf, std::nullopt}, RoundCase{"MinusInfinity", -kInf, std::nullopt},
        RoundCase{"NaN", std::nan(""), std::nullopt}),
    clockwren::testing::kCaseName);

TEST(WholeValueTest, ReadsTypedNumbersAsWholeNumbers) {
    EXPECT_EQ(WholeValue("2.5"), 2);
    EXPECT_EQ(WholeValue(" 2 0 0 3 "), 2003);
    EXPECT_EQ(WholeValue("080"), 80);
    // Text without a number gives 0, the same as a typed zero; the empty result is for numbers out
    // of range.
    EXPECT_EQ(WholeValue("abc"), 0);
    EXPECT_EQ(WholeValue("9E99"), std::nullopt);
    EXPECT_EQ(WholeValue("1E999999999999"), std::nullopt);
}

TEST(DigitTextTest, GivesDigitsWithoutSign) {
    EXPECT_EQ(DigitText(7), "7");
    EXPECT_EQ(DigitText(0), "0");
    EXPECT_EQ(DigitText(-5), "5");
    // The magnitude 2^63 does not fit a signed 64-bit integer, so negating the argument as it
    // stands would overflow.
    EXPECT_EQ(DigitText(std::numeric_limits<std::int64_t>::min()), "9223372036854775808");
}

TEST(DateTextTest, KeepsTheLastDigitsOfEachField) {
    EXPECT_EQ(DateText(2003, 8, 24), "2003/08/24");
    EXPECT_EQ(DateText(2001, 12, 1), "2001/12/01");
    // Each field keeps its lowest digits, four for the year and two for the others: 12345 becomes
    // 2345 and 123 becomes 23. Signs are dropped, so the width stays at ten characters.
    EXPECT_EQ(DateText(12345, 123, 5), "2345/23/05");
    EXPECT_EQ(DateText(-5, 1, -1), "0005/01/01");
}

TEST(LeftTextTest, CutsOrKeepsTheWholeText) {
    EXPECT_EQ(LeftText("08:57:13", 5), "08:57");
    // Text shorter than the limit comes back as it is, without padding.
    EXPECT_EQ(LeftText("9:0", 5), "9:0");
    EXPECT_EQ(LeftText("", 5), "");
}

TEST(ClockTextTest, PadsEveryFieldWithFixedSeparators) {
    EXPECT_EQ(DateOf(LocalTime{2003, 8, 24, 9, 5, 31}), "2003/08/24");
    EXPECT_EQ(TimeOf(LocalTime{2003, 8, 24, 9, 5, 31}), "09:05:31");
    EXPECT_EQ(TimeOf(LocalTime{2100, 12, 31, 23, 59, 59}), "23:59:59");
    EXPECT_EQ(TimeOf(LocalTime{2004, 1, 1, 0, 0, 0}), "00:00:00");
}

}  // namespace
}  // namespace clockwren
