#include "march/batch_loops.hpp"

#include <algorithm>
#include <limits>

#include "march/leap_exponents.hpp"

namespace {

// Up to `most` positions after x by the leap ahead, their exponents into
// `exponents`; x moves to the last, and the count is returned.
std::uint32_t take_leap(extended& x, binade_leap& ahead, std::uint32_t most, double* exponents)
{
    const auto leaps = static_cast<std::uint32_t>(std::min<std::uint64_t>(ahead.count, most));
    leap_exponents(ahead, 0, leaps, exponents);
    ahead.units = leap_units(ahead, leaps);
    ahead.count -= leaps;
    x = leap_position(ahead, 0);
    return leaps;
}

}  // namespace

[[gnu::noinline]] extended exponents_after(extended x, binade_leap& ahead, extended step,
                                           std::uint32_t count, double* exponents)
{
    std::uint32_t taken = 0;
    while (taken < count) {
        if (ahead.count == 0) {
            ahead = leap_within_binade(
                x, {.step = step, .until = std::numeric_limits<extended>::infinity()}, no_limit);
        }
        if (ahead.count > 0) {
            taken += take_leap(x, ahead, count - taken, exponents + taken);
            continue;
        }
        x = x + step;
        exponents[taken++] = density_exponent(x);
    }
    return x;
}

[[gnu::noinline]] std::uint32_t exponents_while_taken(extended& x, binade_leap& ahead,
                                                      const march_course& course,
                                                      std::uint32_t most, double* exponents)
{
    const extended step = course.step;
    const extended stop_at = course.until;
    extended at = x;
    std::uint32_t taken = 0;
    while (taken < most && at < stop_at) {
        if (ahead.count == 0) {
            // Landings at or below stop_at: the trapezoid from each but the
            // last starts below it.
            ahead = leap_within_binade(at, course, no_limit);
        }
        if (ahead.count > 0) {
            taken += take_leap(at, ahead, most - taken, exponents + taken);
            continue;
        }
        const extended next = at + step;
        if (!(next > at)) {
            break;
        }
        exponents[taken++] = density_exponent(next);
        at = next;
    }
    x = at;
    return taken;
}
