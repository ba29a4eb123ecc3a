// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace clockwren {

// The decimal digits of n without sign or sign position: 7 gives "7", -5 gives "5".
std::string DigitText(std::int64_t n);

// Reads a number from typed or stored text: blanks, tabs and line feeds are ignored wherever they
// stand; an optional sign, digits, an optional fraction and an optional exponent (E or D in either
// case) are read up to the first other character. Text that does not begin with a number reads as 0.
// A value too large for a double reads as +/-infinity.
double TextValue(std::string_view text);

// The nearest whole number, a value exactly halfway going to the even neighbour (2.5 -> 2, 3.5 -> 4).
// No value when v is not finite or lies beyond the 64-bit range.
std::optional<std::int64_t> RoundHalfEven(double v);

// TextValue followed by RoundHalfEven: how typed years, months and ports are read.
std::optional<std::int64_t> WholeValue(std::string_view text);

// "yyyy/mm/dd": the last four characters of "0000" + DigitText(year), "/", the last two of
// "00" + DigitText(month), "/", the same for the day. DateText(2003, 8, 24) is "2003/08/24".
std::string DateText(std::int64_t year, std::int64_t month, std::int64_t day);

// The first n characters (bytes) of s, or all of s when it is shorter.
std::string_view LeftText(std::string_view s, std::size_t n);

}  // namespace clockwren
