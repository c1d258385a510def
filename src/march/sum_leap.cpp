#include "march/sum_leap.hpp"

#include <algorithm>
#include <cmath>

namespace {

constexpr int subnormal_ulp_exponent = -16445;
constexpr std::uint64_t top_bit = std::uint64_t{1} << 63;

// An area in ulps of 2^exponent, rounded to the nearest integer d, with the
// direction of the other neighbour where the area lies exactly halfway
// (d is then the even one). 2^63 ulps or more, and NaN, give d = 2^63.
struct rounded {
    std::uint64_t d;
    int tie;  // +1, -1, or 0 when no tie
};

#if defined(NORMAL_AREA_X87)

// t = area / 2^exponent is exact; llrint is the x87's own rounding to an
// integer, to nearest with ties to even (this file is built without errno
// from math functions, so that it is one instruction).
inline rounded in_ulps(extended area, extended scale, int /*exponent*/)
{
    const extended t = area * scale;
    const long long d = std::llrint(t);
    const extended off = t - static_cast<extended>(d);
    return {static_cast<std::uint64_t>(d), off == extended(0.5)    ? 1
                                           : off == extended(-0.5) ? -1
                                                                   : 0};
}

#else

// From the bits: the area is m * 2^(e - 16446) for its exponent field e
// (1 for subnormals), so d is m shifted right by the difference of the
// exponents, rounded by the bits that fall out.
inline rounded in_ulps(extended area, extended /*scale*/, int exponent)
{
    __extension__ typedef unsigned __int128 u128;
    const std::uint64_t m = area.significand();
    const unsigned field = area.sign_exponent() & 0x7fffU;
    if (m == 0) {
        return {0, 0};  // +0 (or -0)
    }
    if (field == 0x7fffU) {
        return {top_bit, 0};  // infinite or NaN
    }
    const int shift = exponent - (static_cast<int>(field == 0 ? 1 : field) - 16446);
    if (shift <= 0) {
        return {top_bit, 0};  // 2^63 ulps or more
    }
    if (shift > 64) {
        return {0, 0};  // below half an ulp
    }
    const auto q = static_cast<std::uint64_t>(u128{m} >> shift);
    const u128 rest = u128{m} & ((u128{1} << shift) - 1);
    const u128 half = u128{1} << (shift - 1);
    if (rest != half) {
        return {q + (rest > half ? 1 : 0), 0};
    }
    return q % 2 == 0 ? rounded{q, 1} : rounded{q + 1, -1};
}

#endif

// The hot loop, small and never inlined: g++ keeps the x87 values in
// registers here.
[[gnu::noinline]] void add_some_units(sum_units& units, const extended* areas, std::uint32_t count,
                                      extended scale, int exponent)
{
    std::uint64_t even = units.even;
    std::uint64_t odd = units.odd;
    // Every rounded area and every partial total, or-ed: the top bit tells of
    // one that reached 2^63, after which no join can take the areas, and a
    // total may have wrapped.
    std::uint64_t seen = even | odd;
    for (std::uint32_t i = 0; i < count; ++i) {
        const rounded r = in_ulps(areas[i], scale, exponent);
        if (r.tie != 0) [[unlikely]] {
            // The sum after an exact tie must be even, whatever it was before.
            const std::uint64_t other = r.tie > 0 ? r.d + 1 : r.d - 1;
            even += even % 2 == 0 ? r.d : other;  // S even: S + even has even's parity
            odd += odd % 2 == 0 ? other : r.d;    // S odd: the opposite
        } else {
            even += r.d;
            odd += r.d;
        }
        seen |= r.d | even | odd;
    }
    units.even = even;
    units.odd = odd;
    units.fits = units.fits && seen < top_bit;
}

}  // namespace

int ulp_exponent(extended sum)
{
    int e = 0;
    ext::frexp(sum, &e);
    return std::max(e - 64, subnormal_ulp_exponent);
}

void add_units(sum_units& units, const extended* areas, std::uint32_t count, int exponent)
{
    if (units.fits) {
        add_some_units(units, areas, count, ext::ldexp(extended(1.0), -exponent), exponent);
    }
}

bool leap_sum(extended& sum, const sum_units& units, int exponent)
{
    if (!units.fits || !(sum > extended(0.0)) || !ext::isfinite(sum) ||
        ulp_exponent(sum) != exponent) {
        return false;
    }
    const auto s = static_cast<std::uint64_t>(ext::ldexp(sum, -exponent));  // exact
    const std::uint64_t d = s % 2 == 0 ? units.even : units.odd;
    if (d > ~s) {
        return false;  // S + D >= 2^64: the sum leaves its binade
    }
    sum = ext::ldexp(static_cast<extended>(s + d), exponent);
    return true;
}
