// A value as the result line shows it: converted to double, default notation.
#pragma once

#include <sstream>
#include <string>

inline std::string printed(long double value)
{
    std::ostringstream out;
    out << static_cast<double>(value);
    return out.str();
}
