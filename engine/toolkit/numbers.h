// Number text that does not depend on the process locale. The GUI sets the
// user's locale, under which printf/strtod would write and read a decimal
// comma; content streams and PDF objects need a point whatever the locale.
//
// Use:
//   formatFixed(0.5, 4)        -> "0.5000"   (printf "%.4f" in the C locale)
//   formatNumber(12.50, 6)     -> "12.5"     (at most 6 decimals, no trailing zeros)
//   withoutTrailingZeros("2.50") -> "2.5"
//   parseLeadingNumber(" 12.5 Tf", &used) -> 12.5, used = 5 (strtod in the C locale)
//   parseNumber("1e3")         -> 1000       (the whole text must be a number)
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qv::toolkit {

// Exactly `decimals` digits after the point.
std::string formatFixed(double value, int decimals);
// At most `maxDecimals` digits after the point, trailing zeros and a bare
// point dropped; "-0" becomes "0". Non-finite values give "0".
std::string formatNumber(double value, int maxDecimals = 6);
// Integers as PDF writes them.
std::string formatInteger(long long value);

// `text` (a formatted number) without the zeros that end its fraction, and
// without the point when nothing follows it: "12.500" -> "12.5", "3.000" ->
// "3", "100" -> "100". Text without a point is returned unchanged.
std::string_view withoutTrailingZeros(std::string_view text);

// Like strtod in the C locale: skips leading white space, reads the longest
// number (sign, digits, point, exponent), stores how many characters it used
// (0 when there is no number) and returns its value (0.0 when none).
double parseLeadingNumber(std::string_view text, std::size_t* used = nullptr);
// The whole text (surrounding white space allowed) must be one number.
std::optional<double> parseNumber(std::string_view text);

} // namespace qv::toolkit
