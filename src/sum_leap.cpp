#include "sum_leap.hpp"

#include <algorithm>
#include <cmath>

namespace {

constexpr int subnormal_ulp_exponent = -16445;
constexpr std::uint64_t top_bit = std::uint64_t{1} << 63;

// The hot loop, small and never inlined: g++ keeps the x87 values in
// registers here. llrint is the x87's own rounding to an integer, to
// nearest with ties to even (this file is built without errno from math
// functions, so that it is one instruction).
[[gnu::noinline]] void add_some_units(sum_units& units, const long double* areas,
                                      std::uint32_t count, long double scale)
{
    std::uint64_t even = units.even;
    std::uint64_t odd = units.odd;
    // Every rounded area and every partial total, or-ed: the top bit tells of
    // one that reached 2^63 (t beyond 2^63 or NaN rounds to 2^63 itself), after
    // which no join can take the areas, and a total may have wrapped.
    std::uint64_t seen = even | odd;
    for (std::uint32_t i = 0; i < count; ++i) {
        const long double t = areas[i] * scale;  // exact
        const long long rounded = std::llrint(t);
        const auto d = static_cast<std::uint64_t>(rounded);
        const long double off = t - static_cast<long double>(rounded);
        if (off == 0.5L || off == -0.5L) [[unlikely]] {
            // An exact tie: d is the even neighbour, `other` the odd one. The
            // sum after it must be even, whatever it was before.
            const std::uint64_t other = off > 0.0L ? d + 1 : d - 1;
            even += even % 2 == 0 ? d : other;  // S even: S + even has even's parity
            odd += odd % 2 == 0 ? other : d;    // S odd: the opposite
        } else {
            even += d;
            odd += d;
        }
        seen |= d | even | odd;
    }
    units.even = even;
    units.odd = odd;
    units.fits = units.fits && seen < top_bit;
}

}  // namespace

int ulp_exponent(long double sum)
{
    int e = 0;
    std::frexp(sum, &e);
    return std::max(e - 64, subnormal_ulp_exponent);
}

void add_units(sum_units& units, const long double* areas, std::uint32_t count, int exponent)
{
    if (units.fits) {
        add_some_units(units, areas, count, std::ldexp(1.0L, -exponent));
    }
}

bool leap_sum(long double& sum, const sum_units& units, int exponent)
{
    if (!units.fits || !(sum > 0.0L) || !std::isfinite(sum) || ulp_exponent(sum) != exponent) {
        return false;
    }
    const auto s = static_cast<std::uint64_t>(std::ldexp(sum, -exponent));  // exact
    const std::uint64_t d = s % 2 == 0 ? units.even : units.odd;
    if (d > ~s) {
        return false;  // S + D >= 2^64: the sum leaves its binade
    }
    sum = std::ldexp(static_cast<long double>(s + d), exponent);
    return true;
}
