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

#include "march/batch_power.hpp"
#include "march/cpus.hpp"
#include "march/density.hpp"
#include "march/left_tail.hpp"
#include "march/parallel_march.hpp"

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
bool stalls_below_the_right_tail(extended lower, extended upper, extended step)
{
    if (!(step > extended(0.0)) || !ext::isfinite(step)) {
        return false;
    }
    const extended stop = first_stop(step);
    return stop < density_vanishes_at && lower < stop && stop < upper;
}

enum class march_end { not_yet, ended, no_answer };

// The density's powers are raised this many at a time.
constexpr std::uint32_t batch = 128;

// The hot loops, each in a small function of its own and never inlined: in
// the large function around them g++ would keep the x87 values in memory.

// The positions after x, up to `most` of them, for as long as the rule takes
// a trapezoid from the one before: below `stop_at`, and moved by the step.
// Their density's exponents go to `exponents`; x becomes the last, and the
// count is returned.
[[gnu::noinline]] std::uint32_t next_exponents(extended& x, extended step, extended stop_at,
                                               std::uint32_t most, double* exponents)
{
    extended at = x;
    std::uint32_t taken = 0;
    for (; taken < most; ++taken) {
        if (!(at < stop_at)) {
            break;
        }
        const extended next = at + step;
        if (!(next > at)) {
            break;
        }
        exponents[taken] = density_exponent(next);
        at = next;
    }
    x = at;
    return taken;
}

// The sum after the trapezoids whose right heights come from `powers`;
// `height` is the density at the first one's left end, and then at the last
// one's right end.
[[gnu::noinline]] extended add_trapezoids(const double* powers, std::uint32_t count, extended step,
                                          extended& height, extended sum)
{
    extended left = height;
    for (std::uint32_t i = 0; i < count; ++i) {
        const extended right = density_from_power(powers[i]);
        sum = trapezoid_area(left, right, step) + sum;
        left = right;
    }
    height = left;
    return sum;
}

// Up to `count` trapezoids as the rule takes them, one after another: below
// upper, from a position that moves, short of the right tail. The height at
// a position is computed once and carried to the next trapezoid, the powers
// a batch at a time.
march_end one_at_a_time(march_state& at, extended& height, extended step, extended upper,
                        bool right_tail_adds_nothing, std::uint64_t count)
{
    // From the right tail on, both heights are 0, and with a finite step so
    // is each area.
    const extended stop_at =
        right_tail_adds_nothing ? ext::fmin(upper, density_vanishes_at) : upper;
    double exponents[batch];
    double powers[batch];
    std::uint64_t taken = 0;
    march_end end = march_end::not_yet;
    while (taken < count) {
        const auto most = static_cast<std::uint32_t>(std::min<std::uint64_t>(batch, count - taken));
        const std::uint32_t size = next_exponents(at.x, step, stop_at, most, exponents);
        raise_density_base(exponents, powers, size);
        at.sum = add_trapezoids(powers, size, step, height, at.sum);
        taken += size;
        if (size < most) {
            // Why it stopped, in the rule's order: upper reached, then a
            // position that does not move (which would never reach upper),
            // then the right tail.
            end = !(at.x < upper) || at.x + step > at.x ? march_end::ended : march_end::no_answer;
            break;
        }
    }
    at.trapezoids = add_saturating(at.trapezoids, taken);
    return end;
}

// Threads for the march: as the settings say, or as many as pay for its
// length. The CPUs are asked for only when more than one thread pays.
unsigned threads_for_march(const march_settings& settings, extended trapezoids)
{
    if (settings.threads != 0) {
        return settings.threads;
    }
    const unsigned worth =
        threads_for(static_cast<double>(trapezoids), std::numeric_limits<unsigned>::max());
    if (worth <= 1) {
        return 1;
    }
    return std::min(worth, settings.cpus != 0 ? settings.cpus : usable_cpus());
}

}  // namespace

extended trapezoidal_rule(extended lower, extended upper, extended step, std::uint64_t& trapezoids,
                          const march_settings& settings)
{
    trapezoids = 0;
    if (!(lower < upper)) {
        return extended(0.0);
    }
    if (stalls_below_the_right_tail(lower, upper, step)) {
        return no_answer();
    }
    march_state at;
    at.x = lower;
    if (at.x <= -density_vanishes_at) {
        at.x = skip_left_tail(at.x, upper, step, trapezoids);
        if (ext::isnan(at.x)) {
            return no_answer();
        }
        at.trapezoids = trapezoids;
    }
    const march_watch& watch = settings.watch;
    const bool right_tail_adds_nothing = ext::isfinite(step);
    const extended until = right_tail_adds_nothing ? ext::fmin(upper, density_vanishes_at) : upper;
    const unsigned threads = threads_for_march(settings, (until - at.x) / step);
    bool abandoned = watch && !watch(at.x);

    // The middle of a long march on several threads, when they pay.
    if (!abandoned && threads > 1) {
        abandoned = !march_in_parallel(at, step, until, threads, settings.plan, watch);
    }

    // The rest, or all of a short march, one trapezoid at a time.
    extended height = evaluate_point(at.x);
    const std::uint64_t between_watches =
        watch ? watch_interval : std::numeric_limits<std::uint64_t>::max();
    march_end end = march_end::not_yet;
    while (!abandoned && (end = one_at_a_time(at, height, step, upper, right_tail_adds_nothing,
                                              between_watches)) == march_end::not_yet) {
        abandoned = !watch(at.x);
    }
    trapezoids = at.trapezoids;
    return abandoned || end == march_end::no_answer ? no_answer() : at.sum;
}

extended stall_position(extended lower, extended upper, extended step)
{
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
    return stalls_below_the_right_tail(lower, upper, step) ? first_stop(step) : no_answer();
}

extended trapezoidal_rule(extended lower, extended upper, extended step, std::uint64_t& trapezoids)
{
    return trapezoidal_rule(lower, upper, step, trapezoids, march_settings{});
}

extended trapezoidal_rule(extended lower, extended upper, extended step)
{
    std::uint64_t trapezoids = 0;
    return trapezoidal_rule(lower, upper, step, trapezoids);
}
