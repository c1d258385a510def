// How the program writes an extended value: the result line, and the values
// that notes name. Every value the program prints goes through this unit, and
// its digits come from the exact conversions alone (extended_decimal.hpp).
#pragma once

#include <string>

#include "number/extended.hpp"

// The most significant digits --digits takes: 21 tell every 80-bit value
// apart, so they show every bit of the sum that matters.
constexpr int most_digits = 21;

// The result line without its line end. With digits 0, as the dialogue has
// always printed it: the double nearest the area, in the stream's default
// notation (six significant digits, %g style). With digits from 1 to
// most_digits, the extended value itself, correctly rounded to that many
// significant digits in the same notation.
std::string result_text(extended area, int digits);

// The extended value rounded to `digits` significant digits, as %.*Lg writes
// the x87 value.
std::string extended_text(extended value, int digits);

// The decimal a person would write for a value a note names: the fewest
// significant digits that read back to the same extended value (the nearest
// such decimal where there are two), laid out as std::to_chars lays out a
// double, in plain digits or with an exponent, whichever is shorter (plain
// on a tie): 30, 100, 0.01, 1e-30, 1e+22, -1e+4000. Infinities and NaNs as
// extended_text writes them.
std::string shortest_text(extended value);

// The value rounded to `digits` significant digits, in the same layout.
std::string rounded_text(extended value, int digits);
