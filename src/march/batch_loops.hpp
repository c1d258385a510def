// The march's hot loops, a batch of positions at a time: the density's
// exponents at the positions, and the areas from their powers, once
// raise_density_base (batch_power.hpp) has raised them.
//
// Each is a small function of its own, never inlined: inside a large one g++
// keeps the x87 values in memory, a store and a reload at every step, about
// four times slower.
#pragma once

#include <cstdint>

#include "march/density.hpp"
#include "march/march_basics.hpp"
#include "number/extended.hpp"

// The density's powers are raised this many at a time.
constexpr std::uint32_t batch = 128;

// The positions come by the leap of march_basics.hpp within a binade, its
// exponents from its integers (leap_exponents.hpp), and one addition at a
// time where no leap can be taken: at the edges of binades and at ties.
// `ahead` is the leap from x while it has a count, carried from batch to
// batch (a march starts with none): finding one costs some operations.

// The exponents of the density at the `count` positions after x, by the same
// additions as the march, which the caller knows all to be taken; returns
// the last position.
extended exponents_after(extended x, binade_leap& ahead, extended step, std::uint32_t count,
                         double* exponents);

// The positions after x, up to `most` of them, for as long as the rule takes
// a trapezoid from the one before: below course.until, and moved by the
// step. Their density's exponents go to `exponents`; x becomes the last, and
// the count is returned.
std::uint32_t exponents_while_taken(extended& x, binade_leap& ahead, const march_course& course,
                                    std::uint32_t most, double* exponents);

// Each area kept, in order.
struct area_keeper {
    extended* next;
    void take(extended area) { *next++ = area; }
};

#if !defined(NORMAL_AREA_X87)

// In the software format, where every operation of take_areas is the common
// case of its operator, soft::normal's take the areas: where the powers are
// positive normal doubles, and so every height is at least 2^-1024 and every
// half of a sum of two at least 2^-1025; the first height is positive and
// normal; and the step is positive, normal and not below 2^-15357, so that
// its product with such a half is at least the least normal number.

// The heights at the `count` positions from their powers into heights[1 ..
// count], heights[0] being `height`; false where a power, the step or the
// first height is not as above (and then some may be written).
bool normal_heights(const double* powers, std::uint32_t count, extended step, extended height,
                    soft::normal::magnitude* heights);

// The areas from those heights, taken by `into` in order.
template <class area_taker>
void take_normal_areas(const soft::normal::magnitude* heights, std::uint32_t count, extended step,
                       area_taker& into)
{
    namespace normal = soft::normal;
    const normal::magnitude width = normal::unpack(step);
    area_taker taker = into;
    for (std::uint32_t i = 0; i < count; ++i) {
        const normal::magnitude half = normal::halve(normal::add(heights[i], heights[i + 1]));
        taker.take(normal::pack(normal::multiply(half, width)));
    }
    into = taker;
}

#endif

namespace internal {

// take_areas's loop, the area by half the step or as the rule writes it.
template <bool by_half_step, class area_taker>
[[gnu::always_inline]] inline void area_loop(const double* powers, std::uint32_t count,
                                             extended step, extended& height, area_taker& into)
{
    const extended half_step = step * extended(0.5);
    extended left = height;
    area_taker taker = into;
    for (std::uint32_t i = 0; i < count; ++i) {
        const extended right = density_from_power(powers[i]);
        if constexpr (by_half_step) {
            taker.take(area_by_half_step(left, right, half_step));
        } else {
            taker.take(trapezoid_area(left, right, step));
        }
        left = right;
    }
    height = left;
    into = taker;
}

// Where the halvings may not be exact: in a function of its own, as the
// other loop must stay small.
template <class area_taker>
[[gnu::noinline]] void areas_as_written(const double* powers, std::uint32_t count, extended step,
                                        extended& height, area_taker& into)
{
    area_loop<false>(powers, count, step, height, into);
}

}  // namespace internal

// The areas of the trapezoids whose right heights come from `powers`, each
// handed in order to `into` by into.take(area); `height` is the density at
// the first one's left end, and then at the last one's right end. `into` is
// copied in and out: its values stay in registers through the loop.
//
// By half the step where the first height and the step halve exactly: every
// other height, a power times the coefficient, is 0 or at least 2^-1077 in
// magnitude and a multiple of 2^-1128, so that a sum of two is 0, the first
// height, or at least 2^-1141, each of which halves exactly
// (area_by_half_step, march_basics.hpp).
template <class area_taker>
[[gnu::noinline]] void take_areas(const double* powers, std::uint32_t count, extended step,
                                  extended& height, area_taker& into)
{
#if !defined(NORMAL_AREA_X87)
    soft::normal::magnitude heights[batch + 1];
    if (normal_heights(powers, count, step, height, heights)) {
        take_normal_areas(heights, count, step, into);
        height = soft::normal::pack(heights[count]);
        return;
    }
#endif
    if (halves_exactly(step) && halves_exactly(height)) {
        internal::area_loop<true>(powers, count, step, height, into);
    } else {
        internal::areas_as_written(powers, count, step, height, into);
    }
}
