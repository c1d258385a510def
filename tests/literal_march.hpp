// The march exactly as the rule states it: one addition, two density
// evaluations and one trapezoid at a time. The reference for the fast march.
#pragma once

#include <cstdint>
#include <limits>

#include "integration.hpp"

inline long double literal_march(long double lower, long double upper, long double step,
                                 std::uint64_t& trapezoids)
{
    trapezoids = 0;
    long double sum = 0.0L;
    long double x = lower;
    while (x < upper) {
        const long double next = x + step;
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
