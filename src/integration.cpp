// Standard normal density and composite trapezoidal rule.
//
// Method: trapezoids of width `step` from `lower`, each with the density taken
// at both of its ends; the position advances by repeated addition, every
// operation rounded once to the 80-bit format. Limits: the last trapezoid runs
// past `upper` by up to one step, and the density uses 2.71828 and a fixed
// coefficient instead of e and 1/sqrt(2*pi), so the area differs from the true
// probability by the rule's error and by those constants.
#include "integration.hpp"

#include <cmath>

long double evaluate_point(long double x)
{
    constexpr double base = 2.71828;
    constexpr double coefficient = 0.39894228040148305;  // widened from double, on purpose

    const double square = std::pow(static_cast<double>(x), 2.0);
    const auto exponent = static_cast<double>(static_cast<long double>(square) / -2.0L);
    const double power = std::pow(base, exponent);
    return power * static_cast<long double>(coefficient);
}

long double trapezoidal_rule(long double lower, long double upper, long double step,
                             std::uint64_t& trapezoids)
{
    trapezoids = 0;
    long double sum = 0.0L;
    long double x = lower;
    while (x < upper) {
        const long double next = x + step;
        // A position that does not move would never reach upper.
        if (!(next > x)) {
            return std::numeric_limits<long double>::quiet_NaN();
        }
        const long double f1 = evaluate_point(x);
        const long double f2 = evaluate_point(next);
        sum = ((f1 + f2) * 0.5L) * step + sum;
        ++trapezoids;
        x = next;
    }
    return sum;
}

long double trapezoidal_rule(long double lower, long double upper, long double step)
{
    std::uint64_t trapezoids = 0;
    return trapezoidal_rule(lower, upper, step, trapezoids);
}
