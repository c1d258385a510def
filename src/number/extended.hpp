// The number type of every bound, step, position, density value and sum: the
// 80-bit x87 extended format, each operation rounded once to nearest, ties
// to even. Where long double is that format (x86-64) it is long double, the
// hardware's; everywhere else, or when NORMAL_AREA_SOFT_EXTENDED asks for it,
// the same format in software (soft_extended.hpp), so that every platform
// prints the same digits. Code says `extended` for the type and ext:: for the
// functions of <cmath> it needs, which are the same for both. The decimal
// conversions are written once, for the software type, and serve the
// hardware's too through ext::to_soft and ext::from_soft, which keep the bits.
#pragma once

#include <cmath>
#include <limits>

#include "number/soft_extended.hpp"

#if !defined(NORMAL_AREA_SOFT_EXTENDED) && __LDBL_MANT_DIG__ == 64 && __LDBL_MAX_EXP__ == 16384
#define NORMAL_AREA_X87 1
#endif

#if defined(NORMAL_AREA_X87)

using extended = long double;

namespace ext {

using std::fabs;
using std::floor;
using std::fmin;
using std::frexp;
using std::isfinite;
using std::isinf;
using std::isnan;
using std::isnormal;
using std::ldexp;
using std::signbit;

// The largest value below x.
inline extended next_below(extended x)
{
    return std::nextafter(x, -std::numeric_limits<extended>::infinity());
}

// For --version: which arithmetic this build runs on.
constexpr const char* arithmetic = "x87";

inline soft::extended to_soft(extended x) { return soft::from_x87(x); }
inline extended from_soft(soft::extended x) { return soft::to_x87(x); }

}  // namespace ext

#else

#include <cstdint>

using extended = soft::extended;

namespace ext {

using soft::fabs;
using soft::floor;
using soft::fmin;
using soft::frexp;
using soft::isfinite;
using soft::isinf;
using soft::isnan;
using soft::ldexp;
using soft::signbit;

constexpr bool isnormal(extended x)
{
    const unsigned field = x.sign_exponent() & 0x7fffU;
    return field != 0 && field != 0x7fffU && (x.significand() >> 63) != 0;
}

// The largest value below x, from its bits: one step of the significand,
// borrowing from or carrying into the exponent.
constexpr extended next_below(extended x)
{
    constexpr std::uint64_t integer_bit = std::uint64_t{1} << 63;
    const std::uint64_t m = x.significand();
    const auto sign = static_cast<std::uint16_t>(x.sign_exponent() & 0x8000U);
    const unsigned field = x.sign_exponent() & 0x7fffU;
    if (isnan(x) || (sign != 0 && isinf(x))) {
        return x;
    }
    if (x == extended(0.0)) {
        return extended::from_bits(1, 0x8000U);  // the least subnormal, negative
    }
    if (sign == 0) {  // smaller magnitude
        if (field == 0x7fffU) {
            return std::numeric_limits<extended>::max();
        }
        if (m == integer_bit && field > 1) {
            return extended::from_bits(~std::uint64_t{0}, static_cast<std::uint16_t>(field - 1));
        }
        // Within the binade; from 2^-16382 down into the subnormals.
        return extended::from_bits(m - 1,
                                   static_cast<std::uint16_t>(m - 1 < integer_bit ? 0 : field));
    }
    // Negative: larger magnitude.
    if (m == ~std::uint64_t{0}) {
        return extended::from_bits(integer_bit, static_cast<std::uint16_t>(sign | (field + 1)));
    }
    // A subnormal that reaches 2^-16382 takes the exponent field 1.
    const unsigned next_field = field == 0 && m + 1 == integer_bit ? 1 : field;
    return extended::from_bits(m + 1, static_cast<std::uint16_t>(sign | next_field));
}

constexpr const char* arithmetic = "software";

constexpr soft::extended to_soft(extended x) { return x; }
constexpr extended from_soft(soft::extended x) { return x; }

}  // namespace ext

#endif
