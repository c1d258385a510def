#include "march/march_basics.hpp"

#include <algorithm>
#include <cmath>

namespace {

constexpr std::uint64_t top_bit = std::uint64_t{1} << 63;

}  // namespace

binade_leap leap_within_binade(extended x, const march_course& course, std::uint64_t most)
{
    const extended step = course.step;
    const extended at_most = course.until;
    binade_leap none;
    if (most == 0 || !ext::isnormal(x)) {
        return none;
    }
    int e = 0;
    ext::frexp(x, &e);
    const extended step_units = ext::ldexp(step, 64 - e);  // exact: a power of two
    // A step that moves x back, or not at all, takes no leap (nor may its
    // negative units be taken for an integer).
    if (!(step_units > extended(0.0) && step_units < extended(0x1p62))) {
        return none;
    }
    const bool up = x > extended(0.0);
    const auto units = static_cast<std::uint64_t>(ext::ldexp(ext::fabs(x), 64 - e));
    const extended whole = ext::floor(step_units);
    const extended fraction = step_units - whole;  // exact
    const auto q = static_cast<std::uint64_t>(whole);
    std::uint64_t increment = 0;
    if (fraction < extended(0.5)) {
        increment = q;
    } else if (fraction > extended(0.5)) {
        increment = q + 1;
    } else if (units % 2 == 0) {
        increment = q % 2 == 0 ? q : q + 1;  // the even neighbour, every time
    } else {
        return none;  // the next addition goes to an even X first
    }
    if (increment == 0) {
        return none;
    }

    // Additions whose two neighbours stay on this grid.
    std::uint64_t leaps = 0;
    if (up) {
        const std::uint64_t room = std::numeric_limits<std::uint64_t>::max() - units;
        if (room < q + 1) {
            return none;
        }
        leaps = (room - q - 1) / increment + 1;
    } else {
        if (units - top_bit < q + 1) {
            return none;
        }
        leaps = (units - top_bit - q - 1) / increment + 1;
    }
    leaps = std::min(leaps, most);

    // Landings at or below at_most, where that bound lies in this binade.
    const extended top = ext::ldexp(extended(1.0), e);
    const extended bottom = top / extended(2.0);
    if (up && at_most < top) {
        const auto limit = static_cast<std::uint64_t>(ext::floor(ext::ldexp(at_most, 64 - e)));
        leaps = std::min(leaps, (limit - units) / increment);  // at_most >= x: no wrap
    } else if (!up && at_most < -bottom) {
        const auto limit = static_cast<std::uint64_t>(-ext::floor(ext::ldexp(at_most, 64 - e)));
        leaps = std::min(leaps, (units - limit) / increment);  // at_most >= x: no wrap
    }
    return {units, increment, leaps, e, up};
}

extended leap_position(const binade_leap& leap, std::uint64_t k)
{
    // Leaps are taken from normal positions alone and stay in their binade:
    // the units are the significand, the binade's exponent gives the field.
    // Put together from the bits, which is quicker than scaling the units (a
    // library call on the x87).
    const auto field = static_cast<unsigned>(leap.exponent - 1 + 16383);
    return ext::from_soft(soft::extended::from_bits(
        leap_units(leap, k), static_cast<std::uint16_t>((leap.up ? 0U : 0x8000U) | field)));
}

extended advance(extended x, extended step, std::uint64_t& count, extended at_most)
{
    const bool limited = count != no_limit;
    std::uint64_t left = count;
    std::uint64_t made = 0;
    while (left > 0) {
        const extended next = x + step;
        if (!(next > x) || !(next <= at_most)) {
            break;
        }
        x = next;
        made = add_saturating(made, 1);
        left -= limited ? 1 : 0;
        const binade_leap leap = leap_within_binade(x, {.step = step, .until = at_most}, left);
        if (leap.count > 0) {
            x = leap_position(leap, leap.count);
        }
        made = add_saturating(made, leap.count);
        left -= limited ? leap.count : 0;
    }
    count = made;
    return x;
}
