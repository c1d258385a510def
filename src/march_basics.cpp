#include "march_basics.hpp"

#include <algorithm>
#include <cmath>

namespace {

constexpr std::uint64_t top_bit = std::uint64_t{1} << 63;

// The leap of the header from x, itself a position the additions reach: as
// many additions as stay on x's grid, at most `most`, each landing at or
// below `at_most`; moves x to where they land and returns how many. 0 where
// none can be taken at once: x is 0 or subnormal, the step is as wide as the
// binade, a tie meets an odd X, or the step does not move x.
std::uint64_t leap_within_binade(long double& x, long double step, std::uint64_t most,
                                 long double at_most)
{
    if (most == 0 || !std::isnormal(x)) {
        return 0;
    }
    int e = 0;
    std::frexp(x, &e);
    const long double step_units = std::ldexp(step, 64 - e);  // exact: a power of two
    if (!(step_units < 0x1p62L)) {
        return 0;
    }
    const bool up = x > 0.0L;
    const auto units = static_cast<std::uint64_t>(std::ldexp(std::fabs(x), 64 - e));
    const long double whole = std::floor(step_units);
    const long double fraction = step_units - whole;  // exact
    const auto q = static_cast<std::uint64_t>(whole);
    std::uint64_t increment = 0;
    if (fraction < 0.5L) {
        increment = q;
    } else if (fraction > 0.5L) {
        increment = q + 1;
    } else if (units % 2 == 0) {
        increment = q % 2 == 0 ? q : q + 1;  // the even neighbour, every time
    } else {
        return 0;  // the next addition goes to an even X first
    }
    if (increment == 0) {
        return 0;
    }

    // Additions whose two neighbours stay on this grid.
    std::uint64_t leaps = 0;
    if (up) {
        const std::uint64_t room = std::numeric_limits<std::uint64_t>::max() - units;
        if (room < q + 1) {
            return 0;
        }
        leaps = (room - q - 1) / increment + 1;
    } else {
        if (units - top_bit < q + 1) {
            return 0;
        }
        leaps = (units - top_bit - q - 1) / increment + 1;
    }
    leaps = std::min(leaps, most);

    // Landings at or below at_most, where that bound lies in this binade.
    const long double top = std::ldexp(1.0L, e);
    const long double bottom = top / 2;
    if (up && at_most < top) {
        const auto limit = static_cast<std::uint64_t>(std::floor(std::ldexp(at_most, 64 - e)));
        leaps = std::min(leaps, (limit - units) / increment);  // at_most >= x: no wrap
    } else if (!up && at_most < -bottom) {
        const auto limit = static_cast<std::uint64_t>(std::ceil(std::ldexp(-at_most, 64 - e)));
        leaps = std::min(leaps, (units - limit) / increment);  // at_most >= x: no wrap
    }

    const std::uint64_t moved = leaps * increment;
    const long double landed =
        std::ldexp(static_cast<long double>(up ? units + moved : units - moved), e - 64);
    x = up ? landed : -landed;
    return leaps;
}

}  // namespace

long double advance(long double x, long double step, std::uint64_t& count, long double at_most)
{
    const bool limited = count != no_limit;
    std::uint64_t left = count;
    std::uint64_t made = 0;
    while (left > 0) {
        const long double next = x + step;
        if (!(next > x) || !(next <= at_most)) {
            break;
        }
        x = next;
        made = add_saturating(made, 1);
        left -= limited ? 1 : 0;
        const std::uint64_t leaps = leap_within_binade(x, step, left, at_most);
        made = add_saturating(made, leaps);
        left -= limited ? leaps : 0;
    }
    count = made;
    return x;
}
