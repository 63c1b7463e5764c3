/*
 * Pins down the conversions between text and numbers: strict parsing into a double or a 64-bit
 * integer, a check of decimal form alone, and formatting back to text. Most tests walk a table of
 * inputs and expected results, where std::nullopt stands for refused text. Parsing and formatting
 * are tied together by a round trip, and parsing is compared bit for bit with std::from_chars on
 * generated decimals. One test changes the process-wide locale and has to put it back.
 */
#include "core/numbers.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <clocale>
#include <cstdint>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace tessaline {
namespace {

TEST(ParseDouble, StrictDecimalGrammar) {
    struct Case {
        std::string text;
        std::optional<double> expected;
    };
    // The whole text must fit: an optional sign, digits on at least one side of the point, and
    // digits after an "e" if there is one. Range is handled unevenly: 1e-400 becomes zero but
    // 1e400 is refused. std::from_chars reports both as out of range, so its error code alone
    // cannot tell them apart.
    const std::vector<Case> cases = {
        {"0", 0.0},
        {"12.5", 12.5},
        {"-0.25", -0.25},
        {"+3", 3.0},
        {".5", 0.5},
        {"5.", 5.0},
        {"1e3", 1000.0},
        {"1.5E-2", 0.015},
        {"-2e+2", -200.0},
        {"007", 7.0},
        {"1e-400", 0.0},  // too small to hold: zero
        {"0.0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "00000000000000000000000000000000000000000000000000000000000000000000000000000000000001",
         0.0},
        {"1e400", std::nullopt},  // too large: refused
        {"-1e99999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {".", std::nullopt},
        {"e5", std::nullopt},
        {"1e", std::nullopt},
        {"1e+", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1,5", std::nullopt},
        {"--1", std::nullopt},
        {"+-1", std::nullopt},
        {"0x10", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"1.2.3", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parseDouble(c.text), c.expected) << c.text;
}

TEST(DecimalNumber, FormWithoutRegardToMagnitude) {
    // Form and range are separate questions: 1e400 passes here although parseDouble refuses it.
    for (const char* text :
         {"0", "-.5", "+3", "1.", "007", "2e+5", "1E-2", "1e400", "-1e99999999999999999999"})
        EXPECT_TRUE(isDecimalNumber(text)) << text;
    for (const char* text :
         {"", "-", "+", ".", "-.", "1e", "1e+", "+-1", "--1", "1+2", "1.2.3", " 1", "inf", "0x1"})
        EXPECT_FALSE(isDecimalNumber(text)) << text;
}

TEST(ParseDouble, IgnoresTheProcessLocale) {
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // The text is copied at once, because a later setlocale call may overwrite the string that the
    // pointer refers to.
    const std::string saved = previous ? previous : "C";
    // Czech uses a decimal comma; when the locale is not installed the test still holds.
    std::setlocale(LC_NUMERIC, "cs_CZ.UTF-8");
    EXPECT_EQ(parseDouble("2.5"), 2.5);
    EXPECT_EQ(parseDouble("2,5"), std::nullopt);
    EXPECT_EQ(formatShortest(2.5), "2.5");
    EXPECT_EQ(formatFixed(2.5, 2), "2.50");
    // The locale belongs to the whole process, so later tests would inherit it. A failed EXPECT
    // does not leave the test, so this line is still reached.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(ParseInteger, WholeTextWithinRange) {
    struct Case {
        std::string text;
        std::optional<std::int64_t> expected;
    };
    // The negative limit is one larger in magnitude than the positive one, so reading the digits
    // as a positive int64 and negating would fail on it. "4.0" and "1e3" are refused even though
    // their values are whole.
    const std::vector<Case> cases = {
        {"0", 0},
        {"42", 42},
        {"+42", 42},
        {"-42", -42},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"4.0", std::nullopt},
        {"1e3", std::nullopt},
        {" 4", std::nullopt},
        {"4\n", std::nullopt},
        {"٤٢", std::nullopt},  // Arabic-Indic digits
    };
    for (const Case& c : cases) EXPECT_EQ(parseInteger(c.text), c.expected) << c.text;
}

TEST(FormatShortest, RoundTripsWithPlainDigits) {
    struct Case {
        double value;
        std::string text;
    };
    // Shortest refers to the digits needed, not to the length of the text: 1e15 is written out in
    // full although "1e+15" is shorter. The exponent form appears at 1e21 and at 1e-7, with at
    // least two exponent digits, while 0.000001 stays plain.
    const std::vector<Case> cases = {
        {0.0, "0"},
        {0.25, "0.25"},
        {-1.5, "-1.5"},
        {42.0, "42"},
        {0.1, "0.1"},
        {1e15, "1000000000000000"},
        {123456789012.5, "123456789012.5"},
        {1e21, "1e+21"},
        {1e-7, "1e-07"},
        {0.000001, "0.000001"},
    };
    for (const Case& c : cases) EXPECT_EQ(formatShortest(c.value), c.text) << c.text;
    // These include the smallest subnormal and the largest finite double. 5e-324 must come back as
    // itself and not be taken for an underflow to zero.
    for (double value : {0.1 + 0.2, 1.0 / 3.0, 6.02214076e23, 5e-324, 1.7976931348623157e308, -123.456}) {
        EXPECT_EQ(parseDouble(formatShortest(value)), value) << formatShortest(value);
    }
}

TEST(FormatIntegerAndFixed, Texts) {
    EXPECT_EQ(formatInteger(0), "0");
    EXPECT_EQ(formatInteger(-1234567), "-1234567");
    EXPECT_EQ(formatInteger(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
    EXPECT_EQ(formatFixed(12.5, 2), "12.50");
    EXPECT_EQ(formatFixed(0.125, 2), "0.12");  // the binary value is exactly halfway: to even
    EXPECT_EQ(formatFixed(2.675, 2), "2.67");  // the binary value lies below 2.675
    EXPECT_EQ(formatFixed(1234.5678, 0), "1235");
    // A negative digit count acts like zero, so no point is written.
    EXPECT_EQ(formatFixed(3.0, -1), "3");
    // 301 digits before the point, the point and one digit after it make 303 characters, so the
    // result needs room far beyond that of everyday numbers.
    EXPECT_EQ(formatFixed(1e300, 1).size(), 303u);
}

// Short plain decimals take a quicker road; it must land on the very double
// that from_chars reads, sign of zero included.
TEST(ParseDouble, PlainDecimalsReadExactlyAsFromChars) {
    // The fixed seed gives the same texts on each run, so a failure can be repeated. It must not
    // be zero, because this shift-and-xor generator would then stay at zero.
    std::uint64_t state = 0x243F6A8885A308D3ULL;
    const auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    // 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold, so it checks
    // rounding as well as digits.
    std::vector<std::string> texts = {"0",    "-0",   "0.0", "-0.0", "5.",  ".5",  "000000000000001",
                                      "0.1",  "0.2",  "0.3", "1.1",  "9007199254740993",
                                      "999999999999999", "0.000000000000001", "123456789012345.",
                                      "1234567890123456"};
    for (int i = 0; i < 20000; ++i) {
        const int digits = 1 + int(next() % 17);
        std::string text = next() % 4 == 0 ? "-" : "";
        // The range is -1 to digits. With three digits, 0 puts the point in front and 3 puts it
        // after the last digit; the loop never reaches that index, so the point is appended
        // afterwards.
        const int point = int(next() % std::uint64_t(digits + 2)) - 1; // -1: no point
        for (int d = 0; d < digits; ++d) {
            if (d == point) text.push_back('.');
            text.push_back(char('0' + next() % 10));
        }
        if (point == digits) text.push_back('.');
        texts.push_back(text);
    }
    for (const std::string& text : texts) {
        std::string_view magnitude = text;
        const bool negative = !magnitude.empty() && magnitude.front() == '-';
        if (negative) magnitude.remove_prefix(1);
        double expected = 0;
        const auto result = std::from_chars(magnitude.data(), magnitude.data() + magnitude.size(), expected);
        ASSERT_EQ(result.ptr, magnitude.data() + magnitude.size()) << text;
        // Negating the parsed magnitude also turns 0 into -0.0, which gives the expected sign for
        // "-0".
        if (negative) expected = -expected;
        const std::optional<double> read = parseDouble(text);
        ASSERT_TRUE(read) << text;
        // The bits are compared because 0.0 == -0.0 holds, so a lost sign would pass an ordinary
        // comparison.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(*read), std::bit_cast<std::uint64_t>(expected)) << text;
    }
}

} // namespace
} // namespace tessaline
