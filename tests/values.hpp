// Ways the tests look at a long double.
#pragma once

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>

// As the result line shows it: converted to double, default notation.
inline std::string printed(long double value)
{
    std::ostringstream out;
    out << static_cast<double>(value);
    return out.str();
}

// The same 80 bits (any NaN matching any NaN).
inline bool same_bits(long double a, long double b)
{
    return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, 10) == 0;
}
