#include "number/result_text.hpp"

#include <cstdio>
#include <sstream>

#include "number/read_extended.hpp"

#if !defined(NORMAL_AREA_X87)
#include "number/extended_decimal.hpp"
#endif

std::string result_text(extended area, int digits)
{
    if (digits == 0) {
        std::ostringstream text;
        text << static_cast<double>(area);
        return text.str();
    }
    return extended_text(area, digits);
}

std::string extended_text(extended value, int digits)
{
#if defined(NORMAL_AREA_X87)
    // glibc prints the x87 value exactly, rounded once to the digits asked for.
    char text[64];
    std::snprintf(text, sizeof text, "%.*Lg", digits, value);
    return text;
#else
    // The C library here knows another long double: the type's own exact digits.
    return soft::format_general(value, digits);
#endif
}

std::string shortest_text(extended value)
{
    std::string text;
    for (int digits = 1; digits <= most_digits; ++digits) {
        text = extended_text(value, digits);
        std::istringstream back(text);
        extended read(0.0);
        if (read_extended(back, read) && read == value) {
            break;
        }
    }
    return text;
}
