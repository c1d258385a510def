// The march exactly as the rule states it: one addition, two density
// evaluations and one trapezoid at a time. The reference for the fast march:
// its area (NaN where a position below upper stops moving), its trapezoids
// and where its positions end, the first not below upper or the one that
// stops moving.
#pragma once

#include <cstdint>
#include <limits>

#include "march/integration.hpp"

inline march_result literal_march(const bounds_and_step& values)
{
    const extended step = values.step;
    march_result result{.area = extended(0.0), .trapezoids = 0, .end = values.lower};
    extended& x = result.end;
    while (x < values.upper) {
        const extended next = x + step;
        if (!(next > x)) {
            result.area = std::numeric_limits<extended>::quiet_NaN();
            return result;
        }
        const extended f1 = evaluate_point(x);
        const extended f2 = evaluate_point(next);
        result.area = ((f1 + f2) * extended(0.5)) * step + result.area;
        ++result.trapezoids;
        x = next;
    }
    return result;
}
