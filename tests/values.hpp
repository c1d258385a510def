// Ways the tests look at an extended value, and write one down.
#pragma once

#include <cstdint>
#include <cstring>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>

#include "extended.hpp"

#if !defined(NORMAL_AREA_X87)
#include "extended_decimal.hpp"
#endif

// As the result line shows it: converted to double, default notation.
inline std::string printed(extended value)
{
    std::ostringstream out;
    out << static_cast<double>(value);
    return out.str();
}

// The same 80 bits (any NaN matching any NaN).
inline bool same_bits(extended a, extended b)
{
    return (ext::isnan(a) && ext::isnan(b)) || std::memcmp(&a, &b, 10) == 0;
}

#if defined(NORMAL_AREA_X87)

// 0.01_x: the extended value nearest a decimal literal, as the compiler rounds
// it where long double is the 80-bit format. Hexadecimal literals are exact.
constexpr extended operator""_x(long double value) { return value; }

#else

// The same elsewhere, by the software type's exact conversion of the digits.
inline extended operator""_x(const char* literal)
{
    const std::string_view text(literal);
    if (text.starts_with("0x") || text.starts_with("0X")) {
        // Hexadecimal: up to 16 significant hexadecimal digits, exact.
        std::uint64_t digits = 0;
        int shift = 0;
        bool point = false;
        std::size_t i = 2;
        for (; i < text.size() && text[i] != 'p' && text[i] != 'P'; ++i) {
            if (text[i] == '.') {
                point = true;
                continue;
            }
            const char c = text[i];
            const int value = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
            digits = digits * 16 + static_cast<std::uint64_t>(value);
            shift -= point ? 4 : 0;
        }
        const int exponent = i < text.size() ? std::stoi(std::string(text.substr(i + 1))) : 0;
        return ext::ldexp(extended(digits), exponent + shift);
    }
    // Decimal: the significant digits and the exponent they are scaled by.
    std::string digits;
    long long exponent = 0;
    bool point = false;
    std::size_t i = 0;
    for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
        if (text[i] == '.') {
            point = true;
        } else {
            if (!digits.empty() || text[i] != '0') {
                digits += text[i];
            }
            exponent -= point ? 1 : 0;
        }
    }
    if (i < text.size()) {
        exponent += std::stoll(std::string(text.substr(i + 1)));
    }
    return soft::from_decimal(digits, exponent).value;
}

namespace soft {

// As a stream writes a long double: %Lg at the stream's precision.
inline std::ostream& operator<<(std::ostream& out, extended value)
{
    return out << format_general(value, static_cast<int>(out.precision()));
}

}  // namespace soft

#endif
