#include "left_tail.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "integration.hpp"

namespace {

constexpr std::uint64_t top_bit = std::uint64_t{1} << 63;

// How many further additions of step from the negative position x, itself the
// result of an addition of step, stay on the grid of x's binade
// [2^(e-1), 2^e), end at or below -40, and start below upper; moves x to
// where they land. 0 where the leap cannot be taken.
std::uint64_t leap_within_binade(long double& x, long double upper, long double step)
{
    if (!(x < upper)) {
        return 0;  // the march ends here
    }
    int e = 0;
    std::frexp(-x, &e);
    const long double ulp = std::ldexp(1.0L, e - 64);
    const long double bottom = std::ldexp(1.0L, e - 1);
    if (!(step < bottom)) {
        return 0;  // a step as wide as the binade: one at a time
    }

    // Everything in units of the ulp, as exact integers below 2^64.
    const auto magnitude = static_cast<std::uint64_t>(-x / ulp);  // in [2^63, 2^64)
    const long double whole = std::floor(step / ulp);
    const long double remainder = step - whole * ulp;  // exact
    const auto q = static_cast<std::uint64_t>(whole);
    std::uint64_t increment = 0;
    if (remainder < ulp / 2) {
        increment = q;
    } else if (remainder > ulp / 2) {
        increment = q + 1;
    } else {
        // A tie rounds to the even neighbour. x was reached by an addition of
        // this step, itself a tie, so x is even, and from an even position the
        // even neighbour is the same increment every time.
        increment = q % 2 == 0 ? q : q + 1;
    }
    if (increment == 0) {
        return 0;  // the step does not move x: the caller's addition says so
    }

    // Each addition from magnitude m rounds on this grid while m - q - 1 >= 2^63.
    if (magnitude < top_bit + q + 1) {
        return 0;
    }
    std::uint64_t leaps = (magnitude - top_bit - q - 1) / increment + 1;

    // The landing position must stay at or below -40.
    const auto edge = static_cast<std::uint64_t>(std::ceil(density_vanishes_at / ulp));
    if (magnitude < edge) {
        return 0;
    }
    leaps = std::min(leaps, (magnitude - edge) / increment);

    // Every addition must start below upper.
    if (upper < -bottom) {
        const auto limit = static_cast<std::uint64_t>(-upper / ulp);  // upper lies in this binade
        leaps = std::min(leaps, (magnitude - limit - 1) / increment + 1);
    }

    x = -static_cast<long double>(magnitude - leaps * increment) * ulp;
    return leaps;
}

}  // namespace

long double skip_left_tail(long double x, long double upper, long double step,
                           std::uint64_t& additions)
{
    additions = 0;
    while (x < upper) {
        const long double next = x + step;
        if (!(next > x)) {
            return std::numeric_limits<long double>::quiet_NaN();
        }
        if (next > -density_vanishes_at) {
            break;
        }
        // One addition on its own settles the parity a tying step needs.
        x = next;
        additions = add_saturating(additions, 1);
        additions = add_saturating(additions, leap_within_binade(x, upper, step));
    }
    return x;
}
