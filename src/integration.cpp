// Standard normal density and composite trapezoidal rule.
//
// Method: trapezoids of width `step` from `lower`, with the density at both of
// its ends; the position advances by repeated addition, every operation
// rounded once to the 80-bit format. The height at a position is computed
// once and carried to the next trapezoid, and the tails, where the density is
// exactly 0, are crossed without evaluating it: the sum is bit for bit that of
// the march taken one trapezoid at a time. Limits: the last trapezoid runs
// past `upper` by up to one step, and the density uses 2.71828 and a fixed
// coefficient instead of e and 1/sqrt(2*pi), so the area differs from the true
// probability by the rule's error and by those constants.
#include "integration.hpp"

#include <cmath>

#include "left_tail.hpp"

long double evaluate_point(long double x)
{
    constexpr double base = 2.71828;
    constexpr double coefficient = 0.39894228040148305;  // widened from double, on purpose

    const double square = std::pow(static_cast<double>(x), 2.0);
    const auto exponent = static_cast<double>(static_cast<long double>(square) / -2.0L);
    const double power = std::pow(base, exponent);
    return power * static_cast<long double>(coefficient);
}

namespace {

long double no_answer() { return std::numeric_limits<long double>::quiet_NaN(); }

// Positions from below the first power of two at which step no longer moves
// them reach it exactly and stay there. Below 40, that is a march that would
// take at least 2^64 additions only to stall: its answer is known at once.
bool stalls_below_the_right_tail(long double lower, long double upper, long double step)
{
    if (!(step > 0.0L) || !std::isfinite(step)) {
        return false;
    }
    // The least 2^e with step <= ulp(2^e) / 2 = 2^(e-64).
    int k = 0;
    const long double mantissa = std::frexp(step, &k);
    const long double stop = std::ldexp(1.0L, mantissa == 0.5L ? k + 63 : k + 64);
    return stop < density_vanishes_at && lower < stop && stop < upper;
}

}  // namespace

long double trapezoidal_rule(long double lower, long double upper, long double step,
                             std::uint64_t& trapezoids)
{
    trapezoids = 0;
    if (!(lower < upper)) {
        return 0.0L;
    }
    if (stalls_below_the_right_tail(lower, upper, step)) {
        return no_answer();
    }
    long double x = lower;
    if (x <= -density_vanishes_at) {
        x = skip_left_tail(x, upper, step, trapezoids);
        if (std::isnan(x)) {
            return no_answer();
        }
    }
    // Beyond +40 both heights are 0, and with a finite step so is each area.
    const bool right_tail_adds_nothing = std::isfinite(step);

    long double sum = 0.0L;
    long double height = evaluate_point(x);
    while (x < upper) {
        const long double next = x + step;
        // A position that does not move would never reach upper.
        if (!(next > x)) {
            return no_answer();
        }
        if (x >= density_vanishes_at && right_tail_adds_nothing) {
            return sum;
        }
        // The right height of one trapezoid is the left height of the next.
        const long double next_height = evaluate_point(next);
        sum = ((height + next_height) * 0.5L) * step + sum;
        // The left tail may have counted past 2^64 already: saturate, as it does.
        if (trapezoids < std::numeric_limits<std::uint64_t>::max()) {
            ++trapezoids;
        }
        x = next;
        height = next_height;
    }
    return sum;
}

long double trapezoidal_rule(long double lower, long double upper, long double step)
{
    std::uint64_t trapezoids = 0;
    return trapezoidal_rule(lower, upper, step, trapezoids);
}
