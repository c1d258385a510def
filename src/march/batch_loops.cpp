#include "march/batch_loops.hpp"

#include <algorithm>
#include <bit>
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

#if !defined(NORMAL_AREA_X87)

bool normal_heights(const double* powers, std::uint32_t count, extended step, extended height,
                    soft::normal::magnitude* heights)
{
    // 2^-15357 and above: with a half-sum of at least 2^-1025 the product's
    // exponent fields add up to the bias + 1 or more.
    constexpr unsigned least_step_field = 16383 - 15357;
    if (!ext::isnormal(height) || ext::signbit(height) || !ext::isnormal(step) ||
        ext::signbit(step) || step.sign_exponent() < least_step_field) {
        return false;
    }
    namespace normal = soft::normal;
    const normal::magnitude coefficient = normal::from_double(density_coefficient);
    heights[0] = normal::unpack(height);
    bool normal_powers = true;
    for (std::uint32_t i = 0; i < count; ++i) {
        // The exponent field 1 to 0x7fe with the sign bit clear.
        normal_powers &= (std::bit_cast<std::uint64_t>(powers[i]) >> 52) - 1 < 0x7fe;
        heights[i + 1] = normal::multiply(normal::from_double(powers[i]), coefficient);
    }
    return normal_powers;
}

#endif
