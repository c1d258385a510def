// Exact decimal conversions of the 80-bit format, the program's only ones on
// every platform: written for the software type, they serve the x87's long
// double through ext::to_soft and ext::from_soft (extended.hpp). The C
// library's strtold and printf are only the tests' reference.
//
// Method: exact arithmetic on big naturals, rounded once. A decimal D * 10^e
// with e >= 0 is the integer D * 5^e times 2^e: its top 127 bits and a sticky
// bit for the rest. With e < 0 it is the fraction D / 5^-e times 2^e; scaled
// by a power of two so that the quotient has 66 or 67 bits, it gives the
// significand with one sticky bit for a non-zero remainder. Either is rounded
// once by the type's own round_pack (so subnormals and overflow come out as
// the arithmetic's). An extended m * 2^k times 10^t, with t chosen so that the
// quotient has the precision's digits, gives them with the remainder deciding
// the rounding (ties to even); %g's rules then pick the notation.
#pragma once

#include <string>
#include <string_view>

#include "number/soft_extended.hpp"

namespace soft {

enum class decimal_range {
    inside,     // a finite value, or an exact zero
    overflow,   // beyond the largest finite value: infinity
    underflow,  // non-zero, but nearer zero than the least subnormal: zero
};

struct decimal_value {
    extended value;  // non-negative
    decimal_range range = decimal_range::inside;
};

// The nearest extended value to digits * 10^exponent, ties to even. digits are '0' to '9', the
// first not a zero, any number of them; a last '1' may stand for dropped non-zero digits (a
// sticky digit, enough when more digits are kept than a rounding needs). No digits is zero.
// Exponents far outside the format's range saturate to infinity or zero without a calculation:
// the one place that knows where the range ends, in decimal.
decimal_value from_decimal(std::string_view digits, long long exponent);

// A finite value's magnitude to `precision` significant digits (at least 1), rounded to nearest
// with ties to even, and the decimal exponent of the first: 0.0123 at 2 is "12" and -2, 999.96 at
// 4 is "1000" and 3. Zero is as many zeros, exponent 0.
struct significant_digits {
    std::string digits;
    int exponent = 0;
};
significant_digits rounded_digits(extended value, int precision);

// What snprintf(buffer, size, "%.*Lg", precision, value) writes on x86-64 glibc for the x87
// value with these bits: exact digits rounded to nearest with ties to even, %g's notation
// without trailing zeros, exponents of two digits at least, "inf", "-inf", "nan", "-nan". A
// precision of 0 is 1, a negative one 6.
std::string format_general(extended value, int precision);

// The notation %g gives a magnitude of `precision` significant digits (any number of them; the
// first not a zero) whose first stands for 10^exponent: one digit before the point and an
// exponent of two digits at least where the exponent is below -4 or not below the precision, else
// plain digits, in either case without trailing zeros. format_general lays out its digits so, as
// does any value the program rounds to decimal digits itself.
std::string general_notation(std::string_view digits, long long exponent, int precision);

}  // namespace soft
