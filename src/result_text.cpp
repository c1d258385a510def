/*
 * Writes a result as text: at the digits asked for, at a double's default six, or at the fewest
 * that read back as the same value.
 */
#include "result_text.hpp"

#include <cstdio>
#include <sstream>

#include "read_extended.hpp"

std::string result_text(long double area, int digits)
{
    // Narrowing to double turns 1e309 into inf.
    if (digits == 0) {
        std::ostringstream text;
        text << static_cast<double>(area);
        return text.str();
    }
    return extended_text(area, digits);
}

std::string extended_text(long double value, int digits)
{
    // glibc prints the x87 value exactly, rounded once to the digits asked for.
    char text[64];
    std::snprintf(text, sizeof text, "%.*Lg", digits, value);
    return text;
}

std::string shortest_text(long double value)
{
    std::string text;
    // NaN equals nothing, so it ends at most_digits.
    for (int digits = 1; digits <= most_digits; ++digits) {
        text = extended_text(value, digits);
        std::istringstream back(text);
        long double read = 0.0L;
        if (read_extended(back, read) && read == value) {
            break;
        }
    }
    return text;
}
