#include "core/numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

namespace tessaline {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Length of the run of decimal digits starting at `at`.
std::size_t digitsAt(std::string_view text, std::size_t at) {
    std::size_t end = at;
    while (end < text.size() && isDigit(text[end])) ++end;
    return end - at;
}

// True when the text (without its sign) is digits with an optional fraction,
// or "." and digits, then an optional exponent.
bool isUnsignedDecimal(std::string_view text) {
    std::size_t at = 0;
    const std::size_t whole = digitsAt(text, at);
    at += whole;
    std::size_t fraction = 0;
    if (at < text.size() && text[at] == '.') {
        ++at;
        fraction = digitsAt(text, at);
        at += fraction;
    }
    if (whole == 0 && fraction == 0) return false;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
        const std::size_t exponent = digitsAt(text, at);
        if (exponent == 0) return false;
        at += exponent;
    }
    return at == text.size();
}

// For a text that passed isUnsignedDecimal and is not zero: true when its
// magnitude is below 1 (so an out-of-range reading is an underflow).
bool isBelowOne(std::string_view text) {
    const std::size_t e = text.find_first_of("eE");
    const std::string_view mantissa = text.substr(0, e);
    const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
    const std::size_t first = mantissa.find_first_of("123456789");
    if (first == std::string_view::npos) return true;
    // Decimal exponent of the leading digit, saturated far beyond any double.
    long long position = first < point ? static_cast<long long>(point - first) - 1
                                        : -static_cast<long long>(first - point);
    if (e != std::string_view::npos) {
        std::string_view digits = text.substr(e + 1);
        const bool negative = !digits.empty() && digits.front() == '-';
        if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) digits.remove_prefix(1);
        long long exponent = 0;
        for (char c : digits) {
            exponent = std::min(exponent * 10 + (c - '0'), 1'000'000'000LL);
        }
        position += negative ? -exponent : exponent;
    }
    return position < 0;
}

std::string toChars(auto... arguments) {
    char buffer[512];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, arguments...);
    if (result.ec != std::errc()) return {};
    return std::string(buffer, result.ptr);
}

} // namespace

namespace {

// Plain decimals of at most 15 digits without exponent ("0.1234", "42",
// "5.", ".5"): the digits read as an integer are exact in a double, and so is
// their power of ten, so one division rounds correctly, to the value
// from_chars reads. Absent for every other text.
std::optional<double> plainDecimal(std::string_view text) {
    constexpr double powers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7,
                                 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    if (text.empty() || text.size() > 16) return std::nullopt;
    std::uint64_t digits = 0;
    int count = 0;
    int fraction = -1; // digits after the point; -1 without a point
    for (const char c : text) {
        if (isDigit(c)) {
            digits = digits * 10 + std::uint64_t(c - '0');
            ++count;
            if (fraction >= 0) ++fraction;
        } else if (c == '.' && fraction < 0) {
            fraction = 0;
        } else {
            return std::nullopt;
        }
    }
    if (count == 0 || count > 15) return std::nullopt;
    return double(digits) / powers[fraction < 0 ? 0 : fraction];
}

} // namespace

std::optional<double> parseDouble(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (const std::optional<double> plain = plainDecimal(text)) return negative ? -*plain : *plain;
    if (!isUnsignedDecimal(text)) return std::nullopt;

    double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value,
                                        std::chars_format::general);
    if (result.ptr != text.data() + text.size()) return std::nullopt;
    if (result.ec == std::errc::result_out_of_range) {
        // Too small to hold reads as zero; too large is refused.
        if (!isBelowOne(text)) return std::nullopt;
        value = 0;
    } else if (result.ec != std::errc()) {
        return std::nullopt;
    }
    if (!std::isfinite(value)) return std::nullopt;
    return negative ? -value : value;
}

bool isDecimalNumber(std::string_view text) {
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
    return isUnsignedDecimal(text);
}

std::optional<std::int64_t> parseInteger(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || digitsAt(text, 0) != text.size()) return std::nullopt;
    // Read the magnitude unsigned so that the most negative value fits.
    std::uint64_t magnitude = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
    constexpr std::uint64_t maxPositive = static_cast<std::uint64_t>(INT64_MAX);
    if (negative) {
        if (magnitude > maxPositive + 1) return std::nullopt;
        if (magnitude == maxPositive + 1) return INT64_MIN;
        return -static_cast<std::int64_t>(magnitude);
    }
    if (magnitude > maxPositive) return std::nullopt;
    return static_cast<std::int64_t>(magnitude);
}

std::string formatShortest(double value) {
    const double magnitude = std::fabs(value);
    // Plain digits for ordinary magnitudes; exponents only for the very large
    // and the very small.
    if (std::isfinite(value) && (magnitude == 0 || (magnitude >= 1e-6 && magnitude < 1e21))) {
        return toChars(value, std::chars_format::fixed);
    }
    return toChars(value);
}

std::string formatInteger(std::int64_t value) {
    return toChars(value);
}

std::string formatFixed(double value, int fractionDigits) {
    if (fractionDigits < 0) fractionDigits = 0;
    if (fractionDigits > 100) fractionDigits = 100;
    if (!std::isfinite(value)) return toChars(value);
    // Large values in fixed form need up to 309 digits before the point.
    char buffer[512];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, fractionDigits);
    if (result.ec != std::errc()) return toChars(value);
    return std::string(buffer, result.ptr);
}

} // namespace tessaline
