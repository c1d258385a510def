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

#include "integration.hpp"
#include "left_tail.hpp"
#include "literal_march.hpp"
#include "values.hpp"

namespace {

std::string describe(long double lower, long double upper, long double step)
{
    std::ostringstream text;
    text.precision(21);
    text << "lower " << lower << ", upper " << upper << ", step " << step;
    return text.str();
}

long double ulp_of(long double x)
{
    int e = 0;
    std::frexp(x, &e);
    return std::ldexp(1.0L, e - 64);
}

class random_cases {
public:
    explicit random_cases(std::uint64_t seed) : engine_(seed) {}

    long double uniform(long double low, long double high)
    {
        return std::uniform_real_distribution<long double>(low, high)(engine_);
    }
    long double log_uniform(long double low, long double high)
    {
        return std::exp(uniform(std::log(low), std::log(high)));
    }
    std::uint64_t integer(std::uint64_t low, std::uint64_t high)
    {
        return std::uniform_int_distribution<std::uint64_t>(low, high)(engine_);
    }
    // A step that takes about `count` additions over `span`.
    long double step_for(long double span, long double count)
    {
        return span / log_uniform(1.0L, count);
    }
    // An odd multiple of half an ulp of x, near `near`: an exact tie at x.
    long double tie_at(long double x, long double near)
    {
        const long double half = ulp_of(x) / 2;
        const long double odd = 2 * std::floor(near / half / 2) + 1;
        return odd * half;
    }

private:
    std::mt19937_64 engine_;
};

struct case_counts {
    int compared = 0;
    int nan = 0;
};

void expect_same_march(long double lower, long double upper, long double step, case_counts& seen)
{
    std::uint64_t literal_count = 0;
    std::uint64_t fast_count = 0;
    const long double literal = literal_march(lower, upper, step, literal_count);
    const long double fast = trapezoidal_rule(lower, upper, step, fast_count);
    ASSERT_TRUE(same_bits(fast, literal))
        << describe(lower, upper, step) << ": fast " << fast << ", literal " << literal;
    // Beyond +40 the fast march stops counting: nothing is left to add.
    if (upper <= density_vanishes_at && !std::isnan(literal)) {
        ASSERT_EQ(fast_count, literal_count) << describe(lower, upper, step);
    }
    ++seen.compared;
    seen.nan += std::isnan(literal) ? 1 : 0;
}

TEST(FastMarch, SameBitsAndTrapezoidsAsTheLiteralMarch)
{
    random_cases random(20261222);
    case_counts seen;
    for (int i = 0; i < 400; ++i) {
        // Anywhere around the middle, the tails and zero.
        const long double lower = random.uniform(-70.0L, 50.0L);
        const long double upper = lower + random.log_uniform(1e-3L, 120.0L);
        expect_same_march(lower, upper, random.step_for(upper - lower, 20000.0L), seen);
    }
    for (int i = 0; i < 300; ++i) {
        // Bounds straddling -40, +40 and 0 closely.
        const long double edges[] = {-40.0L, 40.0L, 0.0L};
        const long double edge = edges[i % 3];
        const long double lower = edge - random.log_uniform(1e-18L, 5.0L);
        const long double upper = edge + random.log_uniform(1e-18L, 5.0L);
        expect_same_march(lower, upper, random.step_for(upper - lower, 20000.0L), seen);
    }
    for (int i = 0; i < 300; ++i) {
        // Upper bounds inside the left tail, starting far out.
        const long double lower = -random.log_uniform(40.0L, 1e7L);
        const long double upper = random.uniform(lower, -40.0L);
        expect_same_march(lower, upper, random.step_for(upper - lower, 50000.0L), seen);
    }
    for (int i = 0; i < 300; ++i) {
        // Steps that tie exactly at the starting position.
        const long double lower = -random.log_uniform(40.0L, 1e6L);
        const long double upper = random.uniform(-45.0L, 3.0L);
        const long double near = (upper - lower) / random.log_uniform(1.0L, 20000.0L);
        expect_same_march(lower, upper, random.tie_at(lower, near), seen);
    }
    for (int i = 0; i < 300; ++i) {
        // Steps within a few ulps of a binade's width, from inside that binade.
        const int e = static_cast<int>(random.integer(6, 40));
        const long double width = std::ldexp(1.0L, e);
        const long double wobble = static_cast<long double>(random.integer(0, 8)) - 4.0L;
        const long double step = width + wobble * ulp_of(width);
        const long double lower = -random.uniform(width, 2 * width) * random.uniform(1.0L, 3000.0L);
        expect_same_march(lower, random.uniform(-45.0L, 45.0L), step, seen);
    }
    for (int i = 0; i < 200; ++i) {
        // Huge magnitudes with steps that still move them.
        const long double lower = -random.log_uniform(1e20L, 1e4000L);
        const long double step = -lower / random.log_uniform(1.0L, 30000.0L);
        expect_same_march(lower, random.uniform(-1e3L, 1e3L), step, seen);
        expect_same_march(lower, lower / random.uniform(1.5L, 1e4L), step, seen);
    }
    for (int i = 0; i < 300; ++i) {
        // Positions that land a few ulps from where an addition leaves the
        // binade: q ulps above its bottom for a step of q ulps and a fraction.
        const int e = static_cast<int>(random.integer(6, 30));
        const long double bottom = std::ldexp(1.0L, e);
        const long double ulp = ulp_of(bottom);
        const auto q = static_cast<long double>(random.integer(1, 1 << 20));
        auto fraction = static_cast<long double>(random.integer(1, 1023));
        fraction = fraction == 512 ? 511 : fraction;  // ties are covered above
        const long double step = (q + fraction / 1024) * ulp;
        const long double increment = fraction < 512 ? q : q + 1;
        // One addition reaches the edge on its own; more take a leap first.
        const auto additions = static_cast<long double>(i % 2 == 0 ? 1 : random.integer(2, 1000));
        const auto offset = static_cast<long double>(random.integer(0, 3)) - 1;
        const long double lower = -(bottom + (q + offset + additions * increment) * ulp);
        const auto beyond = static_cast<long double>(random.integer(1, 50));
        expect_same_march(lower, lower + (additions + beyond) * step, step, seen);
    }
    for (int i = 0; i < 300; ++i) {
        // Upper bounds that a position of the march hits exactly, or just misses.
        const long double lower = -random.log_uniform(40.0L, 1e9L);
        const long double step = random.step_for(-40.0L - lower, 5000.0L);
        long double upper = lower;
        for (auto k = random.integer(1, 5000); k > 0 && upper + step < -40.0L; --k) {
            upper += step;
        }
        const long double nudges[] = {0.0L, -ulp_of(upper), ulp_of(upper)};
        expect_same_march(lower, upper + nudges[i % 3], step, seen);
    }
    // Steps too small for the position far out: the march stalls at once.
    expect_same_march(-1e30L, 1.96L, 0.01L, seen);
    expect_same_march(-1e4000L, 1e4000L, 0.001L, seen);
    EXPECT_GT(seen.nan, 0);
    EXPECT_LT(seen.nan, seen.compared / 2);
}

TEST(FastMarch, LongMarchesMatchToo)
{
    case_counts seen;
    expect_same_march(-4.0L, 3.25L, 3e-6L, seen);
    expect_same_march(-45.0L, 3.0L, 1e-5L, seen);
    expect_same_march(-1e7L, -39.0L, 3.3333333333L, seen);
}

TEST(FastMarch, AStepTooSmallToReachUpperIsKnownBeforeItStalls)
{
    // A step below half an ulp of 2^e stalls there; start a few steps below it.
    case_counts seen;
    const long double stops[] = {std::ldexp(1.0L, -20), 0.5L, 1.0L, 8.0L, 32.0L};
    for (long double stop : stops) {
        for (long double fraction : {1.0L, 0.75L, 0.5000001L}) {
            const long double step = std::ldexp(1.0L, std::ilogb(stop) - 64) * fraction;
            const long double lower = stop - 50 * step;
            expect_same_march(lower, stop * 1.5L, step, seen);  // stalls: nan
            expect_same_march(lower, stop, step, seen);         // ends on the stop
            expect_same_march(lower, stop - step, step, seen);  // ends before
        }
    }
    EXPECT_GT(seen.nan, 0);

    // At or above the stop, an odd position on a tying step still moves once.
    const long double stop = 8.0L;
    const long double ulp = ulp_of(stop);
    expect_same_march(stop + ulp, stop + 2 * ulp, ulp / 2, seen);
    expect_same_march(stop + ulp, stop + 3 * ulp, ulp / 2, seen);

    // A stop beyond 40 is never reached: the right tail ends the march first.
    const long double small = std::ldexp(1.0L, -58);
    std::uint64_t trapezoids = 0;
    const long double to_forty = literal_march(40.0L - 50 * small, 40.0L, small, trapezoids);
    EXPECT_TRUE(same_bits(trapezoidal_rule(40.0L - 50 * small, 100.0L, small), to_forty));

    // 2^64 additions would take centuries; the answer comes at once.
    EXPECT_TRUE(std::isnan(trapezoidal_rule(0.0L, 1.0L, 1e-30L)));
    EXPECT_TRUE(std::isnan(trapezoidal_rule(0.0L, 35.0L, std::ldexp(1.0L, -59))));
}

TEST(FastMarch, AStepThatIsNotAPowerOfTwoStallsOnlyAtTheTopOfItsBinade)
{
    // A step between half an ulp of 2^(e-1) and half an ulp of 2^e moves every
    // position below 2^e, one ulp at a time on [2^(e-1), 2^e), and stops at
    // 2^e: a march across 2^(e-1) ends, a march across 2^e never does.
    case_counts seen;
    for (int e : {-20, 0, 1, 5}) {
        const long double stop = std::ldexp(1.0L, e);
        for (long double fraction : {0.5000001L, 0.75L, 0.9999999L}) {
            const long double step = std::ldexp(fraction, e - 64);
            const long double half = stop / 2;
            expect_same_march(half - 50 * step, half + 50 * step, step, seen);  // ends
            expect_same_march(stop - 50 * step, stop, step, seen);              // ends on the stop
            expect_same_march(stop - 50 * step, stop + 50 * step, step, seen);  // nan
            // From far below, 2^63 additions to the stop: known at once.
            EXPECT_TRUE(std::isnan(trapezoidal_rule(0.0L, stop * 1.5L, step)))
                << describe(0.0L, stop * 1.5L, step);
        }
    }
    EXPECT_EQ(seen.nan, 12);
}

TEST(FastMarch, ATieThatRoundsBackToTheSamePositionStallsInTheLeftTail)
{
    // From 100 + ulp below 0, half an ulp rounds to even: to -100 once, then
    // back to -100 for ever.
    const long double ulp = ulp_of(100.0L);
    const long double lower = -(100.0L + ulp);
    case_counts seen;
    expect_same_march(lower, 1.0L, ulp / 2, seen);
    expect_same_march(lower, -100.0L, ulp / 2, seen);  // ends on -100
    EXPECT_EQ(seen.nan, 1);
}

TEST(FastMarch, TheRightTailEndsTheMarch)
{
    // The literal march would run to about 2^57 and stall; all area is in
    // once the position reaches 40.
    std::uint64_t trapezoids = 0;
    std::uint64_t to_forty = 0;
    const long double area = trapezoidal_rule(0.0L, 1e30L, 0.01L, trapezoids);
    EXPECT_TRUE(same_bits(area, literal_march(0.0L, 45.0L, 0.01L, to_forty)));
    literal_march(0.0L, density_vanishes_at, 0.01L, to_forty);
    EXPECT_EQ(trapezoids, to_forty);
    EXPECT_TRUE(std::isnan(trapezoidal_rule(50.0L, 60.0L, 0.0L))) << "still no answer for step 0";
}

TEST(FastMarch, TheLeftTailIsCrossedABinadeAtATime)
{
    // 10^15 trapezoids, all but about 2,000 of them below -40: one addition at
    // a time would take weeks, so this fails by its timeout.
    EXPECT_EQ(printed(trapezoidal_rule(-1e12L, 1.96L, 0.001L)), "0.97502");
}

TEST(FastMarch, CountsStopAtTheirLargestValue)
{
    // Just above -2^100, a step just over half its ulp: about 1.5 * 2^64
    // additions to -40, then one trapezoid more, which must not wrap to 0.
    const long double lower = -0x1.fffffffffffffffep+99L;
    const long double step = 0x1.0000001p+35L;
    const std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t additions = 0;
    skip_left_tail(lower, 1.0L, step, additions);
    EXPECT_EQ(additions, most);
    std::uint64_t trapezoids = 0;
    EXPECT_EQ(trapezoidal_rule(lower, 1.0L, step, trapezoids), 0.0L);
    EXPECT_EQ(trapezoids, most);
}

// One addition after another, as skip_left_tail promises to reproduce.
long double one_at_a_time(long double x, long double upper, long double step,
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
        x = next;
        ++additions;
    }
    return x;
}

TEST(LeftTail, WhereTheTailEndsAndWhereAPositionStops)
{
    const long double nan = std::numeric_limits<long double>::quiet_NaN();
    const long double ulp = ulp_of(100.0L);
    struct tail_case {
        long double x, upper, step;
        long double lands;
        std::uint64_t additions;  // not checked where the answer is NaN
        const char* what;
    };
    const tail_case cases[] = {
        {-41.0L, 1.0L, 1.0L, -40.0L, 1, "-40 itself is still the tail"},
        {-41.0L, 1.0L, 0.75L, -40.25L, 1, "the next addition would leave it"},
        {-45.0L, -43.5L, 1.0L, -43.0L, 2, "upper comes first: the first position not below it"},
        {-1e20L, 1.0L, 1.0L, nan, 0, "a step below half an ulp"},
        {-(100.0L + ulp), 1.0L, ulp / 2, nan, 0, "a tie that rounds back to -100"},
    };
    for (const auto& c : cases) {
        // Whatever the count held before, it starts from 0.
        std::uint64_t additions = 12345;
        const long double got = skip_left_tail(c.x, c.upper, c.step, additions);
        EXPECT_TRUE(same_bits(got, c.lands)) << c.what << ": " << got;
        if (!std::isnan(c.lands)) {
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
        const long double bottom = std::ldexp(1.0L, e);
        const long double ulp = ulp_of(bottom);
        for (long double q : {1.0L, 2.0L, 3.0L, 1000.0L, 0x1p47L}) {
            for (long double fraction : {0.125L, 0.375L, 0.5L, 0.625L, 0.875L}) {
                const long double step = (q + fraction) * ulp;
                const long double increment = fraction < 0.5L ? q : q + 1;
                for (long double offset : {-1.0L, 0.0L, 1.0L, 2.0L}) {
                    for (long double additions : {1.0L, 2.0L, 3.0L, 50.0L}) {
                        const long double x =
                            -(bottom + (q + offset + additions * increment) * ulp);
                        const long double upper = x + (additions + 3) * step;
                        std::uint64_t expected_additions = 0;
                        std::uint64_t got_additions = 0;
                        const long double expected =
                            one_at_a_time(x, upper, step, expected_additions);
                        const long double got = skip_left_tail(x, upper, step, got_additions);
                        ASSERT_TRUE(same_bits(got, expected)) << describe(x, upper, step);
                        ASSERT_EQ(got_additions, expected_additions) << describe(x, upper, step);
                    }
                    // On into the density, where a position half an ulp off
                    // changes the sum.
                    if (q > 1e6L && e == 6) {
                        const long double x = -(bottom + (q + offset + 2 * increment) * ulp);
                        expect_same_march(x, 1.96L, step, seen);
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
        const long double x = -random.log_uniform(40.0L, i % 10 == 0 ? 1e300L : 1e6L);
        const long double target = i % 4 == 0 ? random.uniform(x, -40.0L) : 100.0L;
        const long double span = std::fmin(target, -40.0L) - x;
        long double step = random.step_for(span, 200000.0L);
        if (i % 3 == 0) {
            step = random.tie_at(x, step);  // a tie at the start
        } else if (i % 3 == 1) {
            // a tie in some binade further in
            step = random.tie_at(random.uniform(x, -40.0L), step);
        }
        std::uint64_t expected_additions = 0;
        std::uint64_t additions = 0;
        const long double expected = one_at_a_time(x, target, step, expected_additions);
        const long double got = skip_left_tail(x, target, step, additions);
        ASSERT_TRUE(same_bits(got, expected)) << describe(x, target, step);
        if (!std::isnan(expected)) {
            ASSERT_EQ(additions, expected_additions) << describe(x, target, step);
        }
    }
}

}  // namespace
