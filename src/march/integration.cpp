// Composite trapezoidal rule.
//
// Method: trapezoids of width `step` from `lower`, with the density at both of
// its ends; the position advances by repeated addition, every operation
// rounded once to the 80-bit format. The height at a position is computed
// once and carried to the next trapezoid, and the tails, where the density is
// exactly 0, are crossed without evaluating it: the sum is bit for bit that of
// the march taken one trapezoid at a time. Limits: the last trapezoid runs
// past `upper` by up to one step, and the density uses 2.71828 and a fixed
// coefficient instead of e and 1/sqrt(2*pi), so the area differs from the true
// probability by the rule's error and by those constants.
#include "march/integration.hpp"

#include <algorithm>
#include <cmath>

#include "march/batch_loops.hpp"
#include "march/batch_power.hpp"
#include "march/cpus.hpp"
#include "march/density.hpp"
#include "march/left_tail.hpp"
#include "march/march_basics.hpp"
#include "march/parallel_march.hpp"
#include "march/sum_leap.hpp"

namespace {

extended no_answer() { return std::numeric_limits<extended>::quiet_NaN(); }

// The least power of two 2^e that a positive finite step cannot move:
// step <= ulp(2^e) / 2 = 2^(e-64). Positions from below it reach it exactly
// and stay there.
extended first_stop(extended step)
{
    int k = 0;
    const extended mantissa = ext::frexp(step, &k);
    return ext::ldexp(extended(1.0), mantissa == extended(0.5) ? k + 63 : k + 64);
}

// Short of the right tail, a march towards such a power of two would take at
// least 2^64 additions only to stall there: its answer is known at once.
bool stalls_below_the_right_tail(const bounds_and_step& values)
{
    if (!(values.step > extended(0.0)) || !ext::isfinite(values.step)) {
        return false;
    }
    const extended stop = first_stop(values.step);
    return stop < density_vanishes_at && values.lower < stop && stop < values.upper;
}

// Where the march stops taking trapezoids: at upper, or from the right tail
// on, where both heights are 0 and with a finite step so is each area, at the
// first position not below density_vanishes_at.
extended march_until(const bounds_and_step& values)
{
    return ext::isfinite(values.step) ? ext::fmin(values.upper, density_vanishes_at) : values.upper;
}

enum class march_end { not_yet, ended, no_answer };

// Each area added to the sum, as the march adds it.
struct running_sum {
    extended sum;
    void take(extended area) { sum = area + sum; }
};

// The trapezoids whose right heights come from `powers` added to the sum,
// `height` as for take_areas, with the bits of one addition after another
// and no chain of them: in the software format the batch's areas kept, then
// added as whole ulps of the sum (add_areas); on the x87, where storing an
// 80-bit area costs as much as adding it, their whole ulps rounded by the
// hardware (ulp_rounder), and the chain of additions itself where those
// cannot be taken.
void add_trapezoids(const double* powers, std::uint32_t count, extended step, extended& height,
                    running_sum& sum)
{
#if defined(NORMAL_AREA_X87)
    const int exponent = ulp_exponent(sum.sum);
    extended scaled_step = 0.0L;
    if (sum.sum > 0.0L && rounding_step(step, exponent, scaled_step)) {
        const extended from = height;
        std::int64_t rounded[batch];
        ulp_rounder rounder{rounded};
        take_areas(powers, count, scaled_step, height, rounder);
        if (add_rounded_units(sum.sum, exponent, rounded, count)) {
            return;
        }
        height = from;  // the same areas again, into the chain
    }
    take_areas(powers, count, step, height, sum);
#else
    extended areas[batch];
    area_keeper keeper{areas};
    take_areas(powers, count, step, height, keeper);
    sum.sum = add_areas(sum.sum, areas, count);
#endif
}

// Up to `count` trapezoids as the rule takes them, one after another: below
// upper, from a position that moves, short of the right tail. The height at
// a position is computed once and carried to the next trapezoid, the powers
// a batch at a time.
march_end one_at_a_time(march_state& at, extended& height, const bounds_and_step& values,
                        std::uint64_t count)
{
    const extended step = values.step;
    const extended upper = values.upper;
    const march_course course{.step = step, .until = march_until(values)};
    double exponents[batch];
    double powers[batch];
    std::uint64_t taken = 0;
    march_end end = march_end::not_yet;
    running_sum sum{at.sum};
    binade_leap ahead;
    while (taken < count) {
        const auto most = static_cast<std::uint32_t>(std::min<std::uint64_t>(batch, count - taken));
        const std::uint32_t size = exponents_while_taken(at.x, ahead, course, most, exponents);
        raise_density_base(exponents, powers, size);
        add_trapezoids(powers, size, step, height, sum);
        taken += size;
        if (size < most) {
            // Why it stopped, in the rule's order: upper reached, then a
            // position that does not move (which would never reach upper),
            // then the right tail.
            end = !(at.x < upper) || at.x + step > at.x ? march_end::ended : march_end::no_answer;
            break;
        }
    }
    at.sum = sum.sum;
    at.trapezoids = add_saturating(at.trapezoids, taken);
    return end;
}

// Where the positions of a march that the right tail ended at x would end:
// the first one not below upper, or the one the step stops moving first,
// reached by the march's own additions, taken by leaps.
extended end_beyond_the_right_tail(extended x, const bounds_and_step& values)
{
    std::uint64_t additions = no_limit;
    x = advance(x, values.step, additions, ext::next_below(values.upper));
    const extended next = x + values.step;
    return next > x ? next : x;
}

// A trapezoid's cost on one thread, in microseconds, as march_benchmark
// measures the one-CPU march of 7.25e7 trapezoids in each format.
#if defined(NORMAL_AREA_X87)
constexpr double trapezoid_cost = 5.8e-3;
#else
constexpr double trapezoid_cost = 10.3e-3;
#endif

// Threads for the march: as the settings say, or as many as pay for its
// length. The CPUs are asked for only when more than one thread would pay
// with CPUs enough: asking costs some hundred microseconds.
unsigned threads_for_march(const march_settings& settings, extended trapezoids)
{
    if (settings.threads != 0) {
        return settings.threads;
    }
    thread_costs costs;
    costs.trapezoid = trapezoid_cost;
    const auto length = static_cast<double>(trapezoids);
    if (threads_for(length, std::numeric_limits<unsigned>::max(), costs) < 2) {
        return 1;
    }
    return threads_for(length, settings.cpus != 0 ? settings.cpus : usable_cpus(), costs);
}

}  // namespace

march_result trapezoidal_rule(const bounds_and_step& values, const march_settings& settings)
{
    const extended step = values.step;
    if (!(values.lower < values.upper)) {
        return {.area = extended(0.0), .trapezoids = 0, .end = values.lower};
    }
    if (stalls_below_the_right_tail(values)) {
        return {.area = no_answer(), .trapezoids = 0, .end = stall_position(values)};
    }
    march_state at;
    at.x = values.lower;
    if (at.x <= -density_vanishes_at) {
        at.x = skip_left_tail(values, at.trapezoids);
        if (ext::isnan(at.x)) {
            // Stalled in the tail: at lower, or after one addition.
            return {
                .area = no_answer(), .trapezoids = at.trapezoids, .end = stall_position(values)};
        }
    }
    const march_watch& watch = settings.watch;
    const extended until = march_until(values);
    const unsigned threads = threads_for_march(settings, (until - at.x) / step);
    bool abandoned = watch && !watch(at.x);

    // The middle of a long march on several threads, when they pay.
    if (!abandoned && threads > 1) {
        abandoned =
            !march_in_parallel(at, {.step = step, .until = until}, threads, settings.plan, watch);
    }

    // The rest, or all of a short march, one trapezoid at a time.
    extended height = evaluate_point(at.x);
    const std::uint64_t between_watches =
        watch ? watch_interval : std::numeric_limits<std::uint64_t>::max();
    march_end end = march_end::not_yet;
    while (!abandoned &&
           (end = one_at_a_time(at, height, values, between_watches)) == march_end::not_yet) {
        abandoned = !watch(at.x);
    }
    if (abandoned) {
        return {.area = no_answer(), .trapezoids = at.trapezoids, .end = no_answer()};
    }
    if (end == march_end::no_answer) {
        return {.area = no_answer(), .trapezoids = at.trapezoids, .end = at.x};
    }
    const extended last = at.x < values.upper ? end_beyond_the_right_tail(at.x, values) : at.x;
    return {.area = at.sum, .trapezoids = at.trapezoids, .end = last};
}

extended stall_position(const bounds_and_step& values)
{
    const extended lower = values.lower;
    const extended upper = values.upper;
    const extended step = values.step;
    if (!(lower < upper)) {
        return no_answer();  // no trapezoid: nothing to stall
    }
    if (!(step > extended(0.0)) || !(lower + step > lower)) {
        return lower;
    }
    // A step of exactly half an ulp moves an odd position once, to an even
    // one, and no further.
    const extended second = lower + step;
    if (second < upper && !(second + step > second)) {
        return second;
    }
    // Moving positions only stop at a power of two above them; in the right
    // tail the march has ended first.
    return stalls_below_the_right_tail(values) ? first_stop(step) : no_answer();
}
