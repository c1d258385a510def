// Ways the tests look at an extended value, and write one down.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>

#include "number/extended.hpp"

#if !defined(NORMAL_AREA_X87)
#include "number/extended_decimal.hpp"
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

// The extended value nearest a decimal, [+-]digits[.digits][e[+-]digits], as a
// reference independent of the program's own reader: the C library's strtold
// wherever long double is the 80-bit format (bits copied when the program
// runs on the software type there), the software type's exact conversion of
// the digits elsewhere.
inline extended nearest_extended(const std::string& decimal)
{
#if __LDBL_MANT_DIG__ == 64 && __LDBL_MAX_EXP__ == 16384
    const long double native = std::strtold(decimal.c_str(), nullptr);
    return ext::from_soft(soft::from_x87(native));
#else
    const std::string_view text(decimal);
    const bool negative = text.starts_with('-');
    std::string digits;
    long long exponent = 0;
    bool point = false;
    std::size_t i = text.starts_with('-') || text.starts_with('+') ? 1 : 0;
    for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
        if (text[i] == '.') {
            point = true;
            continue;
        }
        if (!digits.empty() || text[i] != '0') {
            digits += text[i];
        }
        exponent -= point ? 1 : 0;
    }
    // The exponent, saturated far beyond the format's range.
    long long written = 0;
    const bool down = i + 1 < text.size() && text[i + 1] == '-';
    for (std::size_t k = i + 1; k < text.size(); ++k) {
        if (text[k] >= '0' && text[k] <= '9') {
            written = std::min(written * 10 + (text[k] - '0'), 100'000'000'000'000'000LL);
        }
    }
    exponent += down ? -written : written;
    const extended magnitude = soft::from_decimal(digits, exponent).value;
    return negative ? -magnitude : magnitude;
#endif
}

#if defined(NORMAL_AREA_X87)

// 0.01_x: the extended value nearest a decimal literal, as the compiler rounds
// it where long double is the 80-bit format. Hexadecimal literals are exact.
constexpr extended operator""_x(long double value) { return value; }

#else

// The same elsewhere; hexadecimal literals exact, up to 64 significant bits.
inline extended operator""_x(const char* literal)
{
    const std::string_view text(literal);
    if (!text.starts_with("0x") && !text.starts_with("0X")) {
        return nearest_extended(literal);
    }
    __extension__ typedef unsigned __int128 u128;
    u128 digits = 0;  // up to 32 hexadecimal digits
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
        digits = digits * 16 + static_cast<u128>(value);
        shift -= point ? 4 : 0;
    }
    // Into 64 bits; what is shifted out is 0 for a literal the format holds.
    for (; (digits >> 64) != 0; digits >>= 1) {
        ++shift;
    }
    const int exponent = i < text.size() ? std::stoi(std::string(text.substr(i + 1))) : 0;
    return ext::ldexp(extended(static_cast<std::uint64_t>(digits)), exponent + shift);
}

namespace soft {

// As a stream writes a long double: %Lg at the stream's precision.
inline std::ostream& operator<<(std::ostream& out, extended value)
{
    return out << format_general(value, static_cast<int>(out.precision()));
}

}  // namespace soft

#endif
