// How the program writes an extended value: the result line, and the values
// that notes name. Every extended value the program prints goes through
// extended_text, the one place that formats one.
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

// As few significant digits as read back to the same extended value: 1.96,
// -4, 1e-30. For the values a note names.
std::string shortest_text(extended value);
