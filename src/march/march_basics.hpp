// What every part of the march shares: where a march stands, the watch it
// tells, counting, and the positions it passes, reached one addition at a
// time or many at once by leaps that give exactly the same positions.
//
// The leap. A position x != 0 whose magnitude lies in the binade
// [2^(e-1), 2^e) is +-X * v, with X an integer in [2^63, 2^64) and v = 2^(e-64)
// its ulp. Write step / v = q + f, q an integer and 0 <= f < 1. While both
// neighbours of the exact sum stay on that grid, X + q + 1 < 2^64 for x > 0
// and X - q - 1 >= 2^63 for x < 0, the rounded sum x + step is +-(X +- i) * v
// with i = q for f < 1/2, q + 1 for f > 1/2, and for f = 1/2 whichever of the
// two makes the result even. So from an even X (or when f != 1/2) every
// addition inside the binade adds the same i, and k of them land exactly on
// +-(X +- k*i) * v: one leap instead of k additions. A tie leaves an even X
// behind, so after one ordinary addition the leap can always be taken.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>

#include "number/extended.hpp"

// Where a march stands: the position reached, the sum up to it, the
// trapezoids taken (saturating).
struct march_state {
    extended x = extended(0.0);
    extended sum = extended(0.0);
    std::uint64_t trapezoids = 0;
};

// How a march goes on from where it stands: its positions by `step`, a
// trapezoid taken from each one below `until`.
struct march_course {
    extended step;
    extended until;
};

// Told now and then, on the calling thread, the position the march has
// reached; answering false abandons the march.
using march_watch = std::function<bool(extended position)>;

// Trapezoids between two calls of a watch, about.
constexpr std::uint64_t watch_interval = 1 << 16;

// Counts stop at the largest value instead of wrapping.
inline std::uint64_t add_saturating(std::uint64_t a, std::uint64_t b)
{
    return b > std::numeric_limits<std::uint64_t>::max() - a
               ? std::numeric_limits<std::uint64_t>::max()
               : a + b;
}

// One trapezoid's area as the rule takes it: half the sum of its heights,
// times the step, each operation rounded in extended precision.
inline extended trapezoid_area(extended left, extended right, extended step)
{
    return ((left + right) * extended(0.5)) * step;
}

// Whether x * 0.5 is exact: x is 0, infinite, NaN, or at least 2^-16381 in
// magnitude, its half still normal.
inline bool halves_exactly(extended x)
{
    return !ext::isfinite(x) || x == extended(0.0) ||
           ext::fabs(x) >= std::numeric_limits<extended>::min() * extended(2.0);
}

// The same area with one multiplication fewer, from half the step, where
// the sum of the heights and the step both halve exactly: the product of
// the halved sum and the step is then the product of the sum and the halved
// step, the same real number, rounded once.
inline extended area_by_half_step(extended left, extended right, extended half_step)
{
    return (left + right) * half_step;
}

// A count of additions that sets no limit.
constexpr std::uint64_t no_limit = std::numeric_limits<std::uint64_t>::max();

// A leap within one binade, from a position the additions reach: after k of
// its additions, k = 1 .. count, the position is +-(units +- k * increment) *
// 2^(exponent - 64), the sign and the direction of k * increment that of the
// position (up: positive, moving away from 0). count 0: no leap to take.
struct binade_leap {
    std::uint64_t units = 0;
    std::uint64_t increment = 0;
    std::uint64_t count = 0;
    int exponent = 0;
    bool up = false;
};

// The leap of the header from x by course.step: as many additions as stay on
// x's grid, at most `most`, each landing at or below course.until. Count 0
// where none can be taken at once: x is 0 or subnormal, the step is as wide
// as the binade, a tie meets an odd X, or the step does not move x forward.
binade_leap leap_within_binade(extended x, const march_course& course, std::uint64_t most);

// X_k, the integer of the position after k of the leap's additions (k <= its
// count): the position is +-X_k * 2^(exponent - 64).
inline std::uint64_t leap_units(const binade_leap& leap, std::uint64_t k)
{
    const std::uint64_t moved = k * leap.increment;
    return leap.up ? leap.units + moved : leap.units - moved;
}

// The position after k of the leap's additions, k <= its count.
extended leap_position(const binade_leap& leap, std::uint64_t k);

// Adds step to x as one addition after another would, up to `count` times
// (no_limit: as often as the rest allows), for as long as each addition moves
// the position and lands at or below `at_most`. Returns the position reached
// and sets `count` to the additions made (saturating). Costs a few operations
// a binade crossed, and single additions where a binade is narrower than a
// few steps (near 0). A step that does not move x (0, negative, NaN) makes
// no addition.
extended advance(extended x, extended step, std::uint64_t& count, extended at_most);
