#include "march/sum_leap.hpp"

#include <algorithm>
#include <cmath>

namespace {

constexpr int subnormal_ulp_exponent = -16445;

}  // namespace

int ulp_exponent(extended sum)
{
    int e = 0;
    ext::frexp(sum, &e);
    return std::max(e - 64, subnormal_ulp_exponent);
}

unit_sums start_unit_sums(int exponent)
{
    const extended even = ext::ldexp(extended(1.0), exponent + 63);
    return {even, even + ext::ldexp(extended(1.0), exponent)};
}

sum_units counted_units(const unit_sums& sums, int exponent)
{
    const unit_sums start = start_unit_sums(exponent);
    // 2^64 ulps: infinite for the last binade, which no finite sum leaves.
    const extended end = ext::ldexp(extended(1.0), exponent + 64);
    sum_units units;
    units.fits = sums.even < end && sums.odd < end;  // and not NaN
    if (units.fits) {
        // Exact: differences of sums on one grid, below 2^63 ulps.
        units.even = static_cast<std::uint64_t>(ext::ldexp(sums.even - start.even, -exponent));
        units.odd = static_cast<std::uint64_t>(ext::ldexp(sums.odd - start.odd, -exponent));
    }
    return units;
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

namespace {

[[gnu::noinline]] extended add_one_by_one(extended sum, const extended* areas, std::uint32_t count)
{
    for (std::uint32_t i = 0; i < count; ++i) {
        sum = areas[i] + sum;
    }
    return sum;
}

#if !defined(NORMAL_AREA_X87)

__extension__ typedef unsigned __int128 u128;

constexpr std::uint64_t half_ulp = std::uint64_t{1} << 63;

// The sum's S after the areas, in its binade (exponent field `field`); false
// where the areas cannot be taken so.
bool add_as_ulps(std::uint64_t& sum_units, unsigned field, const extended* areas,
                 std::uint32_t count)
{
    std::uint64_t s = sum_units;
    bool out = false;
    for (std::uint32_t i = 0; i < count; ++i) {
        const unsigned sign_field = areas[i].sign_exponent();
        // Field 0 is scaled as field 1: subnormal areas too.
        const unsigned area_field = sign_field + (sign_field == 0 ? 1U : 0U);
        // Negative, infinite or NaN areas, and areas as large as the
        // binade, wrap here: far above 127.
        const unsigned apart = field - area_field;
        out |= apart > field;
        // The area in ulps of the sum: the whole ones on top, the fraction
        // below, its lowest bit kept where more fall out (it is then below
        // half an ulp, never a tie).
        const u128 scaled =
            (static_cast<u128>(areas[i].significand()) << 64) >> (apart < 127 ? apart : 127U);
        const auto whole = static_cast<std::uint64_t>(scaled >> 64);
        const auto fraction = static_cast<std::uint64_t>(scaled);
        std::uint64_t next = 0;
        out |= __builtin_add_overflow(s, whole, &next);
        // To nearest, a tie to the even S.
        const std::uint64_t up = static_cast<std::uint64_t>(fraction > half_ulp) |
                                 (static_cast<std::uint64_t>(fraction == half_ulp) & next);
        out |= __builtin_add_overflow(next, up & 1U, &s);
    }
    sum_units = s;
    return !out;
}

#endif

}  // namespace

extended add_areas(extended sum, const extended* areas, std::uint32_t count)
{
#if !defined(NORMAL_AREA_X87)
    const unsigned field = sum.sign_exponent();  // 0 to 0x7fff: positive
    if (field >= 1 && field < 0x7fff && (sum.significand() >> 63) != 0) {
        std::uint64_t units = sum.significand();
        if (add_as_ulps(units, field, areas, count)) {
            return extended::from_bits(units, static_cast<std::uint16_t>(field));
        }
    }
#endif
    return add_one_by_one(sum, areas, count);
}
