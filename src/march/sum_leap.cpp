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
