// A number as it was typed, in decimal: what the reader took, before it was
// rounded to the 80-bit format. For a user who compares with a table for the
// numbers they typed (--explain).
#pragma once

#include <string>

struct typed_decimal {
    bool negative = false;
    // The significant digits, the first not a zero; none for a zero. The value is
    // digits * 10^exponent, or, where `beyond`, lies strictly between that and
    // (digits + 1) * 10^exponent: non-zero digits followed those the reader keeps.
    std::string digits;
    long long exponent = 0;
    bool beyond = false;
};
