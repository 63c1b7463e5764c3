// Locale-independent number reading and writing. The C and C++ library
// conversions follow the process locale, which may use a decimal comma:
// every number of the system goes through these functions instead.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessaline {

// The whole text as a decimal floating-point number: optional sign, digits
// with an optional fraction (or "." and digits), optional exponent. No
// surrounding white space, no hex, no inf/nan. Out-of-range values give absent.
std::optional<double> parseDouble(std::string_view text);

// True when the whole text has the form parseDouble reads (optional sign,
// digits with an optional fraction or "." and digits, optional exponent),
// whatever its magnitude: "-.5", "1." and "1e400" have it, "1e" and "+-1" not.
bool isDecimalNumber(std::string_view text);

// The whole text as a decimal integer with an optional leading "-" or "+";
// absent on anything else or on overflow.
std::optional<std::int64_t> parseInteger(std::string_view text);

// The shortest decimal text that reads back as the same double ("0.25",
// "1e+15" style exponents are not produced below 1e21: plain digits are used
// as std::to_chars does in its shortest form).
std::string formatShortest(double value);

// Decimal text of an integer.
std::string formatInteger(std::int64_t value);

// Fixed-point text with `fractionDigits` digits and a full stop ("12.50").
std::string formatFixed(double value, int fractionDigits);

} // namespace tessaline
