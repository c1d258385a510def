// The software extended type beside the x87's own long double, bit for bit:
// the hardware is the reference wherever long double is the x87 format.
#pragma once

#include <cstdint>
#include <cstdio>
#include <limits>
#include <ostream>
#include <string>

#include "number/soft_extended.hpp"

inline constexpr bool native_is_x87 = std::numeric_limits<long double>::digits == 64 &&
                                      std::numeric_limits<long double>::max_exponent == 16384;

// The same 80 bits, as the x87 stores them (only meaningful where native_is_x87).
inline long double to_native(soft::extended x) { return soft::to_x87(x); }
inline soft::extended from_native(long double y) { return soft::from_x87(y); }

// All 80 bits, NaNs included.
inline bool same_bits(soft::extended a, soft::extended b)
{
    return a.significand() == b.significand() && a.sign_exponent() == b.sign_exponent();
}
inline bool same_bits(soft::extended a, long double b) { return same_bits(a, from_native(b)); }

inline std::string bits_of(soft::extended x)
{
    char text[32];
    std::snprintf(text, sizeof text, "%04x:%016llx", static_cast<unsigned>(x.sign_exponent()),
                  static_cast<unsigned long long>(x.significand()));
    return text;
}

namespace soft {
// GoogleTest prints values by their bits.
inline void PrintTo(const extended& x, std::ostream* out)  // NOLINT(readability-identifier-naming)
{
    *out << bits_of(x);
}
}  // namespace soft
