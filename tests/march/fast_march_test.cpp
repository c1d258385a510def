// The fast march against the march taken literally: one addition and two
// density evaluations per trapezoid, over large random tables of cases that
// stress rounding of the position (ties, binade edges, the ±40 tails).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <sstream>
#include <string>

#include "march/integration.hpp"
#include "march/left_tail.hpp"
#include "support/literal_march.hpp"
#include "support/random_values.hpp"
#include "support/values.hpp"

namespace {

std::string describe(extended lower, extended upper, extended step)
{
    std::ostringstream text;
    text.precision(21);
    text << "lower " << lower << ", upper " << upper << ", step " << step;
    return text.str();
}

extended ulp_of(extended x)
{
    int e = 0;
    ext::frexp(x, &e);
    return ext::ldexp(1.0_x, e - 64);
}

class random_cases : public random_values {
public:
    using random_values::random_values;

    // A step that takes about `count` additions over `span`.
    extended step_for(extended span, extended count) { return span / log_uniform(1.0_x, count); }
    // An odd multiple of half an ulp of `at`, near `near`: an exact tie there.
    struct tie {
        extended at;
        extended near;
    };
    extended tie_at(const tie& wanted)
    {
        const extended half = ulp_of(wanted.at) / 2;
        const extended odd = 2 * ext::floor(wanted.near / half / 2) + 1;
        return odd * half;
    }
};

struct case_counts {
    int compared = 0;
    int nan = 0;
};

void expect_same_march(extended lower, extended upper, extended step, case_counts& seen)
{
    const bounds_and_step values{.upper = upper, .lower = lower, .step = step};
    const march_result literal_result = literal_march(values);
    const extended literal = literal_result.area;
    const std::uint64_t literal_count = literal_result.trapezoids;
    const march_result result = trapezoidal_rule(values);
    const extended fast = result.area;
    const std::uint64_t fast_count = result.trapezoids;
    ASSERT_TRUE(same_bits(fast, literal))
        << describe(lower, upper, step) << ": fast " << fast << ", literal " << literal;
    ASSERT_TRUE(same_bits(result.end, literal_result.end))
        << describe(lower, upper, step) << ": fast end " << result.end << ", literal "
        << literal_result.end;
    // Beyond density_vanishes_at the fast march stops counting: nothing is
    // left to add.
    if (upper <= density_vanishes_at && !ext::isnan(literal)) {
        ASSERT_EQ(fast_count, literal_count) << describe(lower, upper, step);
    }
    ++seen.compared;
    seen.nan += ext::isnan(literal) ? 1 : 0;
}

TEST(FastMarch, SameBitsAndTrapezoidsAsTheLiteralMarch)
{
    random_cases random(20261222);
    case_counts seen;
    for (int i = 0; i < 400; ++i) {
        // Anywhere around the middle, the tails and zero.
        const extended lower = random.uniform(-70.0_x, 50.0_x);
        const extended upper = lower + random.log_uniform(1e-3_x, 120.0_x);
        expect_same_march(lower, upper, random.step_for(upper - lower, 20000.0_x), seen);
    }
    for (int i = 0; i < 300; ++i) {
        // Bounds straddling -40, +40 and 0 closely.
        const extended edges[] = {-40.0_x, 40.0_x, 0.0_x};
        const extended edge = edges[i % 3];
        const extended lower = edge - random.log_uniform(1e-18_x, 5.0_x);
        const extended upper = edge + random.log_uniform(1e-18_x, 5.0_x);
        expect_same_march(lower, upper, random.step_for(upper - lower, 20000.0_x), seen);
    }
    for (int i = 0; i < 300; ++i) {
        // Upper bounds inside the left tail, starting far out.
        const extended lower = -random.log_uniform(40.0_x, 1e7_x);
        const extended upper = random.uniform(lower, -40.0_x);
        expect_same_march(lower, upper, random.step_for(upper - lower, 50000.0_x), seen);
    }
    for (int i = 0; i < 300; ++i) {
        // Steps that tie exactly at the starting position.
        const extended lower = -random.log_uniform(40.0_x, 1e6_x);
        const extended upper = random.uniform(-45.0_x, 3.0_x);
        const extended near = (upper - lower) / random.log_uniform(1.0_x, 20000.0_x);
        expect_same_march(lower, upper, random.tie_at({.at = lower, .near = near}), seen);
    }
    for (int i = 0; i < 300; ++i) {
        // Steps within a few ulps of a binade's width, from inside that binade.
        const int e = static_cast<int>(random.integer(6, 40));
        const extended width = ext::ldexp(1.0_x, e);
        const extended wobble = static_cast<extended>(random.integer(0, 8)) - 4.0_x;
        const extended step = width + wobble * ulp_of(width);
        const extended lower = -random.uniform(width, 2 * width) * random.uniform(1.0_x, 3000.0_x);
        expect_same_march(lower, random.uniform(-45.0_x, 45.0_x), step, seen);
    }
    for (int i = 0; i < 200; ++i) {
        // Huge magnitudes with steps that still move them.
        const extended lower = -random.log_uniform(1e20_x, 1e4000_x);
        const extended step = -lower / random.log_uniform(1.0_x, 30000.0_x);
        expect_same_march(lower, random.uniform(-1e3_x, 1e3_x), step, seen);
        expect_same_march(lower, lower / random.uniform(1.5_x, 1e4_x), step, seen);
    }
    for (int i = 0; i < 300; ++i) {
        // Positions that land a few ulps from where an addition leaves the
        // binade: q ulps above its bottom for a step of q ulps and a fraction.
        const int e = static_cast<int>(random.integer(6, 30));
        const extended bottom = ext::ldexp(1.0_x, e);
        const extended ulp = ulp_of(bottom);
        const auto q = static_cast<extended>(random.integer(1, 1 << 20));
        auto fraction = static_cast<extended>(random.integer(1, 1023));
        fraction = fraction == 512 ? 511 : fraction;  // ties are covered above
        const extended step = (q + fraction / 1024) * ulp;
        const extended increment = fraction < 512 ? q : q + 1;
        // One addition reaches the edge on its own; more take a leap first.
        const auto additions = static_cast<extended>(i % 2 == 0 ? 1 : random.integer(2, 1000));
        const auto offset = static_cast<extended>(random.integer(0, 3)) - 1;
        const extended lower = -(bottom + (q + offset + additions * increment) * ulp);
        const auto beyond = static_cast<extended>(random.integer(1, 50));
        expect_same_march(lower, lower + (additions + beyond) * step, step, seen);
    }
    for (int i = 0; i < 300; ++i) {
        // Upper bounds that a position of the march hits exactly, or just misses.
        const extended lower = -random.log_uniform(40.0_x, 1e9_x);
        const extended step = random.step_for(-40.0_x - lower, 5000.0_x);
        extended upper = lower;
        for (auto k = random.integer(1, 5000); k > 0 && upper + step < -40.0_x; --k) {
            upper += step;
        }
        const extended nudges[] = {0.0_x, -ulp_of(upper), ulp_of(upper)};
        expect_same_march(lower, upper + nudges[i % 3], step, seen);
    }
    // Steps too small for the position far out: the march stalls at once.
    expect_same_march(-1e30_x, 1.96_x, 0.01_x, seen);
    expect_same_march(-1e4000_x, 1e4000_x, 0.001_x, seen);
    EXPECT_GT(seen.nan, 0);
    EXPECT_LT(seen.nan, seen.compared / 2);
}

TEST(FastMarch, BothTailsStartWhereTheDensityVanishes)
{
    // Sums of subnormal densities, where an area dropped or added shows in
    // the last bits: bounds on both sides of +-density_vanishes_at, from
    // where the power is still 2^-1074 or more to where it is 0.
    random_cases random(38);
    case_counts seen;
    for (int i = 0; i < 400; ++i) {
        const extended from = random.uniform(38.4_x, density_vanishes_at);
        const extended to = density_vanishes_at + random.log_uniform(1e-15_x, 3.0_x);
        const extended step = random.step_for(to - from, 3000.0_x);
        expect_same_march(from, to, step, seen);
        expect_same_march(-to, -from, step, seen);
    }
    EXPECT_EQ(seen.nan, 0);
}

TEST(FastMarch, LongMarchesMatchToo)
{
    case_counts seen;
    expect_same_march(-4.0_x, 3.25_x, 3e-6_x, seen);
    expect_same_march(-45.0_x, 3.0_x, 1e-5_x, seen);
    expect_same_march(-1e7_x, -39.0_x, 3.3333333333_x, seen);
}

TEST(FastMarch, AStepTooSmallToReachUpperIsKnownBeforeItStalls)
{
    // A step below half an ulp of 2^e stalls there; start a few steps below it.
    case_counts seen;
    const extended stops[] = {ext::ldexp(1.0_x, -20), 0.5_x, 1.0_x, 8.0_x, 32.0_x};
    for (extended stop : stops) {
        for (extended fraction : {1.0_x, 0.75_x, 0.5000001_x}) {
            int e = 0;
            ext::frexp(stop, &e);
            const extended step = ext::ldexp(1.0_x, e - 65) * fraction;
            const extended lower = stop - 50 * step;
            expect_same_march(lower, stop * 1.5_x, step, seen);  // stalls: nan
            expect_same_march(lower, stop, step, seen);          // ends on the stop
            expect_same_march(lower, stop - step, step, seen);   // ends before
        }
    }
    EXPECT_GT(seen.nan, 0);

    // At or above the stop, an odd position on a tying step still moves once.
    const extended stop = 8.0_x;
    const extended ulp = ulp_of(stop);
    expect_same_march(stop + ulp, stop + 2 * ulp, ulp / 2, seen);
    expect_same_march(stop + ulp, stop + 3 * ulp, ulp / 2, seen);

    // A stop beyond 40 is never reached: the right tail ends the march first.
    const extended small = ext::ldexp(1.0_x, -58);
    const extended to_forty =
        literal_march({.upper = 40.0_x, .lower = 40.0_x - 50 * small, .step = small}).area;
    EXPECT_TRUE(same_bits(
        trapezoidal_rule({.upper = 100.0_x, .lower = 40.0_x - 50 * small, .step = small}).area,
        to_forty));

    // 2^64 additions would take centuries; the answer comes at once.
    EXPECT_TRUE(
        ext::isnan(trapezoidal_rule({.upper = 1.0_x, .lower = 0.0_x, .step = 1e-30_x}).area));
    EXPECT_TRUE(ext::isnan(
        trapezoidal_rule({.upper = 35.0_x, .lower = 0.0_x, .step = ext::ldexp(1.0_x, -59)}).area));
}

TEST(FastMarch, AStepThatIsNotAPowerOfTwoStallsOnlyAtTheTopOfItsBinade)
{
    // A step between half an ulp of 2^(e-1) and half an ulp of 2^e moves every
    // position below 2^e, one ulp at a time on [2^(e-1), 2^e), and stops at
    // 2^e: a march across 2^(e-1) ends, a march across 2^e never does.
    case_counts seen;
    for (int e : {-20, 0, 1, 5}) {
        const extended stop = ext::ldexp(1.0_x, e);
        for (extended fraction : {0.5000001_x, 0.75_x, 0.9999999_x}) {
            const extended step = ext::ldexp(fraction, e - 64);
            const extended half = stop / 2;
            expect_same_march(half - 50 * step, half + 50 * step, step, seen);  // ends
            expect_same_march(stop - 50 * step, stop, step, seen);              // ends on the stop
            expect_same_march(stop - 50 * step, stop + 50 * step, step, seen);  // nan
            // From far below, 2^63 additions to the stop: known at once.
            EXPECT_TRUE(ext::isnan(
                trapezoidal_rule({.upper = stop * 1.5_x, .lower = 0.0_x, .step = step}).area))
                << describe(0.0_x, stop * 1.5_x, step);
        }
    }
    EXPECT_EQ(seen.nan, 12);
}

TEST(FastMarch, ATieThatRoundsBackToTheSamePositionStallsInTheLeftTail)
{
    // From 100 + ulp below 0, half an ulp rounds to even: to -100 once, then
    // back to -100 for ever.
    const extended ulp = ulp_of(100.0_x);
    const extended lower = -(100.0_x + ulp);
    case_counts seen;
    expect_same_march(lower, 1.0_x, ulp / 2, seen);
    expect_same_march(lower, -100.0_x, ulp / 2, seen);  // ends on -100
    EXPECT_EQ(seen.nan, 1);
}

TEST(FastMarch, TheRightTailEndsTheMarch)
{
    // The literal march would run to about 2^57 and stall; all area is in
    // once the position reaches 40.
    const march_result result = trapezoidal_rule({.upper = 1e30_x, .lower = 0.0_x, .step = 0.01_x});
    EXPECT_TRUE(same_bits(result.area,
                          literal_march({.upper = 45.0_x, .lower = 0.0_x, .step = 0.01_x}).area));
    const std::uint64_t to_forty =
        literal_march({.upper = density_vanishes_at, .lower = 0.0_x, .step = 0.01_x}).trapezoids;
    EXPECT_EQ(result.trapezoids, to_forty);
    EXPECT_TRUE(
        ext::isnan(trapezoidal_rule({.upper = 60.0_x, .lower = 50.0_x, .step = 0.0_x}).area))
        << "still no answer for step 0";
}

TEST(FastMarch, TheLeftTailIsCrossedABinadeAtATime)
{
    // 10^15 trapezoids, all but about 2,000 of them below -40: one addition at
    // a time would take weeks, so this fails by its timeout.
    EXPECT_EQ(printed(trapezoidal_rule({.upper = 1.96_x, .lower = -1e12_x, .step = 0.001_x}).area),
              "0.97502");
}

TEST(FastMarch, CountsStopAtTheirLargestValue)
{
    // Just above -2^100, a step just over half its ulp: about 1.5 * 2^64
    // additions to -40, then one trapezoid more, which must not wrap to 0.
    const extended lower = -0x1.fffffffffffffffep+99_x;
    const extended step = 0x1.0000001p+35_x;
    const std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t additions = 0;
    skip_left_tail({.upper = 1.0_x, .lower = lower, .step = step}, additions);
    EXPECT_EQ(additions, most);
    const march_result result = trapezoidal_rule({.upper = 1.0_x, .lower = lower, .step = step});
    EXPECT_EQ(result.area, 0.0_x);
    EXPECT_EQ(result.trapezoids, most);
}

// One addition after another, as skip_left_tail promises to reproduce.
extended one_at_a_time(const bounds_and_step& values, std::uint64_t& additions)
{
    const extended upper = values.upper;
    const extended step = values.step;
    extended x = values.lower;
    additions = 0;
    while (x < upper) {
        const extended next = x + step;
        if (!(next > x)) {
            return std::numeric_limits<extended>::quiet_NaN();
        }
        if (next > -density_vanishes_at) {
            break;
        }
        x = next;
        ++additions;
    }
    return x;
}

TEST(LeftTail, WhereTheTailEndsAndWhereAPositionStops)
{
    const extended nan = std::numeric_limits<extended>::quiet_NaN();
    const extended ulp = ulp_of(100.0_x);
    struct tail_case {
        extended x, upper, step;
        extended lands;
        std::uint64_t additions;  // not checked where the answer is NaN
        const char* what;
    };
    const tail_case cases[] = {
        {-density_vanishes_at - 1, 1.0_x, 1.0_x, -density_vanishes_at, 1,
         "-density_vanishes_at itself is still the tail"},
        {-density_vanishes_at - 1, 1.0_x, 0.75_x, -density_vanishes_at - 0.25_x, 1,
         "the next addition would leave it"},
        {-density_vanishes_at - 1, -density_vanishes_at, 1.0_x, -density_vanishes_at, 1,
         "upper at -density_vanishes_at itself: the last addition reaches both"},
        {-45.0_x, -43.5_x, 1.0_x, -43.0_x, 2, "upper comes first: the first position not below it"},
        {-45.0_x, -45.0_x, 1.0_x, -45.0_x, 0, "x already at upper: no addition"},
        {-1e20_x, 1.0_x, 1.0_x, nan, 0, "a step below half an ulp"},
        {-(100.0_x + ulp), 1.0_x, ulp / 2, nan, 0, "a tie that rounds back to -100"},
    };
    for (const auto& c : cases) {
        // Whatever the count held before, it starts from 0.
        std::uint64_t additions = 12345;
        const extended got =
            skip_left_tail({.upper = c.upper, .lower = c.x, .step = c.step}, additions);
        EXPECT_TRUE(same_bits(got, c.lands)) << c.what << ": " << got;
        if (!ext::isnan(c.lands)) {
            EXPECT_EQ(additions, c.additions) << c.what;
        }
    }
}

TEST(LeftTail, LeapsEndWhereTheNextAdditionLeavesTheBinade)
{
    // Marches down to the bottom of a binade, 2^e, whose last addition on its
    // grid lands within an ulp of it, so that the next rounds on the finer grid
    // below: steps of q ulps and a fraction either side of a quarter, a half
    // and three quarters, which that grid rounds apart.
    case_counts seen;
    for (int e : {6, 20}) {
        const extended bottom = ext::ldexp(1.0_x, e);
        const extended ulp = ulp_of(bottom);
        for (extended q : {1.0_x, 2.0_x, 3.0_x, 1000.0_x, 0x1p47_x}) {
            for (extended fraction : {0.125_x, 0.375_x, 0.5_x, 0.625_x, 0.875_x}) {
                const extended step = (q + fraction) * ulp;
                const extended increment = fraction < 0.5_x ? q : q + 1;
                for (extended offset : {-1.0_x, 0.0_x, 1.0_x, 2.0_x}) {
                    for (extended additions : {1.0_x, 2.0_x, 3.0_x, 50.0_x}) {
                        const extended x = -(bottom + (q + offset + additions * increment) * ulp);
                        const extended upper = x + (additions + 3) * step;
                        std::uint64_t expected_additions = 0;
                        std::uint64_t got_additions = 0;
                        const extended expected = one_at_a_time(
                            {.upper = upper, .lower = x, .step = step}, expected_additions);
                        const extended got = skip_left_tail(
                            {.upper = upper, .lower = x, .step = step}, got_additions);
                        ASSERT_TRUE(same_bits(got, expected)) << describe(x, upper, step);
                        ASSERT_EQ(got_additions, expected_additions) << describe(x, upper, step);
                    }
                    // On into the density, where a position half an ulp off
                    // changes the sum.
                    if (q > 1e6_x && e == 6) {
                        const extended x = -(bottom + (q + offset + 2 * increment) * ulp);
                        expect_same_march(x, 1.96_x, step, seen);
                    }
                }
            }
        }
    }
}

TEST(LeftTail, LeapsLandWhereOneAdditionAfterAnotherLands)
{
    random_cases random(7);
    for (int i = 0; i < 3000; ++i) {
        const extended x = -random.log_uniform(40.0_x, i % 10 == 0 ? 1e300_x : 1e6_x);
        const extended target = i % 4 == 0 ? random.uniform(x, -40.0_x) : 100.0_x;
        const extended span = ext::fmin(target, -40.0_x) - x;
        extended step = random.step_for(span, 200000.0_x);
        if (i % 3 == 0) {
            step = random.tie_at({.at = x, .near = step});  // a tie at the start
        } else if (i % 3 == 1) {
            // a tie in some binade further in
            step = random.tie_at({.at = random.uniform(x, -40.0_x), .near = step});
        }
        std::uint64_t expected_additions = 0;
        std::uint64_t additions = 0;
        const extended expected =
            one_at_a_time({.upper = target, .lower = x, .step = step}, expected_additions);
        const extended got = skip_left_tail({.upper = target, .lower = x, .step = step}, additions);
        ASSERT_TRUE(same_bits(got, expected)) << describe(x, target, step);
        if (!ext::isnan(expected)) {
            ASSERT_EQ(additions, expected_additions) << describe(x, target, step);
        }
    }
}

}  // namespace
