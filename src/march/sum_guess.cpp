#include "march/sum_guess.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "march/density.hpp"

namespace {

static_assert(density_base == 2.71828 && density_coefficient == 0.39894228040148305,
              "the constants below are those of the density's base and coefficient");

// The density is density_coefficient * e^(-kappa x^2 / 2), kappa = ln 2.71828
// (of the double nearest 2.71828); its integral is integral_scale times the
// normal integral at root_kappa x. To 40 digits; a guess needs far fewer.
constexpr long double kappa = 0.999999327347282014031891405637761746291L;
constexpr long double root_kappa = 0.9999996636735844492870471073930887964048L;
constexpr long double integral_scale = 1.000000336326654933984498214363411035148L;

// P(Z > z) for a standard normal Z.
long double upper_tail(long double z) { return 0.5L * std::erfc(z / std::sqrt(2.0L)); }

// An interval from a to b, a <= b.
struct interval {
    long double a;
    long double b;
};

// The integral of the density over an interval, without cancellation in
// either tail.
long double integral(interval over)
{
    const long double za = root_kappa * over.a;
    const long double zb = root_kappa * over.b;
    long double p = 0.0L;
    if (zb <= 0.0L) {
        p = upper_tail(-zb) - upper_tail(-za);
    } else if (za >= 0.0L) {
        p = upper_tail(za) - upper_tail(zb);
    } else {
        p = 1.0L - upper_tail(-za) - upper_tail(zb);
    }
    return integral_scale * p;
}

long double slope(long double x)
{
    return -kappa * x * density_coefficient * std::exp(-kappa * x * x / 2);
}

// The estimate at x, and how far the sum may lie from it.
struct estimate {
    long double value;
    long double margin;
};

estimate at(long double x0, long double s0, long double x, long double step)
{
    const long double value =
        s0 + integral({.a = x0, .b = x}) + step * step / 12 * (slope(x) - slope(x0));
    const long double farthest = std::max({std::fabs(x0), std::fabs(x), 1.0L});
    const long double trapezoids = (x - x0) / step + 1;
    const long double relative = 0x1p-20L
                                 // the next term of the trapezoids' error, generously
                                 + std::pow(step * (farthest + 2), 4) / 8
                                 // increments that differ from the step by rounding
                                 + farthest * 0x1p-63L / step
                                 // the sum's own roundings
                                 + trapezoids * 0x1p-63L;
    // Densities in the double's subnormal range are off by up to half its
    // least subnormal, 2^-1075, and every trapezoid may carry that.
    const long double absolute = trapezoids * step * 0x1p-1070L;
    return {value, relative * std::fabs(value) + absolute};
}

// An extended value in the platform's long double: exact where that is the
// x87 format or IEEE quad, near enough for a guess anywhere.
long double on_the_platform(extended x)
{
#if defined(NORMAL_AREA_X87)
    return x;
#else
    if (!ext::isfinite(x)) {
        return static_cast<long double>(static_cast<double>(x));
    }
    int e = 0;
    const extended fraction = ext::frexp(x, &e);  // in [0.5, 1): 63 bits below 2^63
    const auto scaled = static_cast<std::int64_t>(ext::ldexp(fraction, 63));
    return std::ldexp(static_cast<long double>(scaled), e - 63);
#endif
}

// Sums this small are left to the areas, one at a time.
constexpr long double least_leaping_sum = 0x1p-16000L;

// As ulp_exponent has it, for the guess's own numbers.
int ulp_of(long double sum)
{
    int e = 0;
    std::frexp(sum, &e);
    return e - 64;
}

}  // namespace

std::optional<sum_guess> guess_sum(extended x0, extended s0, extended start, extended end,
                                   extended step, double scale)
{
    const long double from = on_the_platform(x0);
    const long double from_sum = on_the_platform(s0);
    const long double first_at = on_the_platform(start);
    const long double by = on_the_platform(step);
    const estimate first = at(from, from_sum, first_at, by);
    const estimate last = at(from, from_sum, std::max(first_at, on_the_platform(end)), by);
    const long double low = (first.value - first.margin) * scale;
    const long double high = (last.value + last.margin) * scale;
    if (!(low >= least_leaping_sum) || !std::isfinite(high)) {
        return std::nullopt;
    }
    sum_guess guess;
    guess.ulp_exponent = ulp_of(low);
    guess.sure = ulp_of(high) == guess.ulp_exponent;
    return guess;
}
