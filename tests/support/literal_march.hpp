// The march exactly as the rule states it: one addition, two density
// evaluations and one trapezoid at a time. The reference for the fast march.
#pragma once

#include <cstdint>
#include <limits>

#include "march/integration.hpp"

inline extended literal_march(extended lower, extended upper, extended step,
                              std::uint64_t& trapezoids)
{
    trapezoids = 0;
    extended sum = extended(0.0);
    extended x = lower;
    while (x < upper) {
        const extended next = x + step;
        if (!(next > x)) {
            return std::numeric_limits<extended>::quiet_NaN();
        }
        const extended f1 = evaluate_point(x);
        const extended f2 = evaluate_point(next);
        sum = ((f1 + f2) * extended(0.5)) * step + sum;
        ++trapezoids;
        x = next;
    }
    return sum;
}
