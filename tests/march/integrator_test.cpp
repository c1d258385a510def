/*
 * Runs trapezoidal_rule over tables of bounds and steps and checks the three results it returns:
 * the area, the number of trapezoids and the position where the march ended. The march adds the
 * step to a position until that position reaches upper, so many rows turn on how the additions
 * round. stall_position is tested by itself, then used as a cross-check: a march with a finite
 * step that gives NaN should have a position it cannot leave. Where running it is feasible,
 * literal_march supplies the reference for the end, and for infinite steps also the area and
 * count.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "march/integration.hpp"
#include "support/literal_march.hpp"
#include "support/values.hpp"

namespace {

// The driver's starting step: the double nearest 0.01, slightly above 0.01.
const auto starting_step = static_cast<extended>(0.01);
const extended infinity = std::numeric_limits<extended>::infinity();

// The rule takes its values by name only: three loose ones, in whichever
// order, do not compile.
template <class... values>
concept rule_takes = requires(values... v)
{
    // Only asks whether the call compiles; it is never run. A call that does not compile makes the
    // concept false instead of breaking the build, which is what lets the negated asserts below be
    // written.
    trapezoidal_rule(v...);
};
static_assert(rule_takes<bounds_and_step> && rule_takes<bounds_and_step, march_settings>);
static_assert(!rule_takes<extended, extended, extended>);
static_assert(!rule_takes<extended, extended, extended, march_settings>);

// One row of a table, shared by the two tests that check area and count together. Rows give lower
// first, while bounds_and_step declares upper first, so the tests copy the values across by name;
// passing them on in row order would swap the bounds.
struct march_case {
    extended lower, upper, step;
    // The area as text, so it is compared only to the digits that printed shows, while the count
    // is compared exactly.
    const char* shown;
    std::uint64_t trapezoids;
    const char* what;
};

TEST(TrapezoidalRule, AreasAndTrapezoidCounts)
{
    // A trapezoid is taken while the position is below upper, and its right end may pass upper.
    // With step 0.3 from 0 to 1 the positions 0, 0.3, 0.6 and 0.9 each start one, which gives 4
    // and an end at 1.2. From 5 to 6 by 0.25 the positions are exact, so the fourth lands on 6 and
    // no fifth starts. The two huge steps give about 0.398942 * step / 2: 1.79524e308 for 9e308,
    // just inside the double range, and about 1.995e308 for 1e309, which is outside it.
    const march_case cases[] = {
        {1.0_x, 0.0_x, 0.1_x, "0", 0, "lower above upper: no trapezoid"},
        {0.5_x, 0.5_x, 0.1_x, "0", 0, "lower equal to upper: no trapezoid"},
        {0.0_x, 1.0_x, 2.0_x, "0.452933", 1, "one step past upper: covers [0, 2]"},
        {0.0_x, 1.0_x, 0.3_x, "0.383179", 4, "last step not shortened: covers [0, 1.2]"},
        {0.0_x, 1.0_x, 0.1_x, "0.341143", 10, "ten steps land just on 1"},
        {0.0_x, 1.0_x, 0.01_x, "0.34375", 101, "100 additions fall short of 1: one more"},
        {-1.96_x, 1.96_x, 0.01_x, "0.950581", 393, "393, not 392"},
        {-4.0_x, 3.25_x, 0.01_x, "0.999412", 726, "typed 0.01"},
        {-4.0_x, 3.25_x, starting_step, "0.999392", 725, "starting step, slightly larger"},
        {-3.0_x, 3.0_x, 0.01_x, "0.997344", 601, "symmetric bounds"},
        {-4.0_x, 1.0_x, starting_step, "0.841311", 500, "upper 1 with the other defaults"},
        {5.0_x, 6.0_x, 0.25_x, "3.23337e-07", 4, "ends on equality; exponent form"},
        {0.0_x, 1.0_x, 1e309_x, "inf", 1, "finite in extended, infinite as double"},
        {0.0_x, 1.0_x, 9e308_x, "1.79524e+308", 1, "still inside the double range"},
        {38.0_x, 100.0_x, 0.5_x, "2.74439e-315", 2,
         "the march ends at the first position at or past 38.61, where the density is 0"},
    };
    for (const auto& c : cases) {
        const bounds_and_step values{.upper = c.upper, .lower = c.lower, .step = c.step};
        const march_result result = trapezoidal_rule(values);
        EXPECT_EQ(printed(result.area), c.shown) << c.what;
        EXPECT_EQ(result.trapezoids, c.trapezoids) << c.what;
        // Default settings must not change the area by even a bit. Plain equality is enough
        // because no row here gives NaN, which would compare unequal to itself.
        EXPECT_EQ(result.area, trapezoidal_rule(values, march_settings{}).area) << c.what;
    }
}

TEST(TrapezoidalRule, BoundsWhereTheDensityIsZeroTakeNoTrapezoidOneByOne)
{
    // 1.35e9 trapezoids between the density's zero and 40 on either side:
    // the right one ends before the first, the left one leaps to its end,
    // and the watch, told the position every 65,536 trapezoids marched, is
    // told only the start.
    struct zero_case {
        extended lower, upper;
        std::uint64_t trapezoids;
    };
    // The left row's count is 1.35 / 1e-9 plus one, since the rounded additions fall just short of
    // the bound and need one more step. The leap has to reproduce that extra trapezoid, so a count
    // obtained by dividing would not do.
    const zero_case cases[] = {
        {38.65_x, 40.0_x, 0},
        {-40.0_x, -38.65_x, 1350000001},
    };
    for (const auto& c : cases) {
        int watched = 0;
        march_settings settings;
        // Returning false abandons the march, which keeps a failing run short: one by one, 1.35e9
        // trapezoids would make some 20,600 calls, and the hundredth already stops it.
        settings.watch = [&watched](extended) { return ++watched < 100; };
        const march_result result =
            trapezoidal_rule({.upper = c.upper, .lower = c.lower, .step = 1e-9_x}, settings);
        // Compares bits because == would also accept a negative zero.
        EXPECT_TRUE(same_bits(result.area, 0.0_x)) << c.lower;
        EXPECT_EQ(result.trapezoids, c.trapezoids) << c.lower;
        EXPECT_EQ(watched, 1) << c.lower;
    }
}

TEST(TrapezoidalRule, APositionThatCannotMoveGivesNan)
{
    // No trapezoid is counted. The watch is told where the march starts
    // before it tries to step, as for any march; a stall that the step's size
    // or the left tail tells beforehand is answered before anything is told.
    struct stuck_case {
        extended lower, upper, step;
        // How many times the watch is expected to be called: 1 where the stall shows only on
        // trying to step, 0 where it is known beforehand.
        int watched;
        const char* what;
    };
    const stuck_case cases[] = {
        {0.0_x, 1.0_x, 0.0_x, 1, "zero step"},
        {0.0_x, 1.0_x, -0.0_x, 1, "negative zero step"},
        {0.0_x, 1.0_x, -0.5_x, 1, "negative step"},
        {-3.0_x, 3.0_x, -0.3_x, 1, "negative step from a normal lower bound: no leap either"},
        {0.0_x, 1.0_x, -1e-30_x, 1, "a negative step as small as one that stalls at 2^-35"},
        {1.0_x, 2.0_x, 1e-30_x, 1, "step below half an ulp of the position"},
        {0.0_x, 1.0_x, 1e-30_x, 0, "moves, then would stall at 2^-35: answered at once"},
        {-1e30_x, 1.96_x, 0.01_x, 0, "far-out lower bound that 0.01 cannot move"},
        {-density_vanishes_at, 0.0_x, 0.0_x, 0, "zero step from the left tail's edge itself"},
    };
    for (const auto& c : cases) {
        const bounds_and_step values{.upper = c.upper, .lower = c.lower, .step = c.step};
        EXPECT_TRUE(ext::isnan(trapezoidal_rule(values).area)) << c.what;
        int watched = 0;
        march_settings settings;
        // Counts the call and returns true, so the march is not abandoned here and the NaN can
        // only come from the stall.
        settings.watch = [&watched](extended) { return ++watched > 0; };
        const march_result result = trapezoidal_rule(values, settings);
        EXPECT_TRUE(ext::isnan(result.area)) << c.what;
        EXPECT_EQ(result.trapezoids, 0U) << c.what;
        EXPECT_EQ(watched, c.watched) << c.what;
    }
}

// stall_position gives the position that adding the step no longer raises, or NaN when the march
// reaches its end. A NaN in the stall column therefore means that nothing goes wrong.
TEST(StallPosition, WhereAMarchThatGivesNanStopsMoving)
{
    const extended nan = std::numeric_limits<extended>::quiet_NaN();
    // The spacing of extended values from 1 up to 2, with their 64-bit significand. Adding exactly
    // half of it is a tie, which rounds to the neighbour whose last bit is even.
    const extended ulp_of_one = 0x1p-63_x;
    struct stall_case {
        extended lower, upper, step, stall;
        const char* what;
    };
    // A step stops moving the position once it is below half the local ulp. For 1e-30 that happens
    // at 2^-35, where half an ulp is 2^-99, about 1.58e-30; one binade lower it is about 0.79e-30
    // and the step still moves. From 1 + ulp, half an ulp ties up to the even 1 + 2 ulp, and the
    // next tie rounds back to that same value. The step 1e-17 would stop at 256, but the right
    // tail has ended the march by then.
    const stall_case cases[] = {
        {0.0_x, 1.0_x, 0.0_x, 0.0_x, "zero step: at lower"},
        {0.0_x, 1.0_x, -0.5_x, 0.0_x, "negative step: at lower"},
        {0.0_x, 1.0_x, nan, 0.0_x, "NaN step: at lower"},
        {2.0_x, 3.0_x, 1e-30_x, 2.0_x, "a step below half an ulp of lower"},
        {-1e30_x, 1.96_x, 0.01_x, -1e30_x, "far out on the left"},
        {1.0_x, 2.0_x, 1e-30_x, 1.0_x, "the power of two is lower itself"},
        {0.0_x, 1.0_x, 1e-30_x, 0x1p-35_x, "moves, then stops at 2^-35, the first ulp over 2e-30"},
        {1.0_x + ulp_of_one, 2.0_x, ulp_of_one / 2, 1.0_x + 2 * ulp_of_one,
         "half an ulp: an odd position moves once"},
        {1.0_x, 2.0_x, ulp_of_one / 2, 1.0_x, "half an ulp: an even position never moves"},
        {1.0_x + ulp_of_one, 1.0_x + 2 * ulp_of_one, ulp_of_one / 2, nan,
         "half an ulp: the one move lands on upper, and the march ends there"},
        {0.0_x, 1.0_x, 0.01_x, nan, "a march that ends"},
        {0.0_x, 0.0_x, 0.0_x, nan, "no trapezoid, whatever the step"},
        {30.0_x, 1e30_x, 1e-17_x, nan, "the stop lies beyond 40: the right tail ends it"},
        {0.0_x, 1.0_x, std::numeric_limits<extended>::infinity(), nan, "one step to infinity"},
        {-infinity, 0.0_x, infinity, -infinity,
         "from -infinity an infinite step goes to NaN: at lower"},
    };
    for (const auto& c : cases) {
        const extended stall = stall_position({.upper = c.upper, .lower = c.lower, .step = c.step});
        // same_bits lets an expected NaN match, which == never does.
        EXPECT_TRUE(same_bits(stall, c.stall)) << c.what << ": " << stall;
    }
}

TEST(StallPosition, IsKnownExactlyWhenTheMarchGivesNan)
{
    // Steps about as small as the position's ulp, where marches stall or do
    // not; the march gives NaN for no other reason here (finite steps). Long
    // marches that move are left out: they would take ages.
    const extended steps[] = {0.0_x,     -1.0_x,  0x1p-64_x, 0x1p-65_x, 0x1p-64_x * 1.5_x,
                              0x1p-63_x, 1e-30_x, 0x1p-60_x};
    // At 45 half an ulp is 2^-59, more than the largest step above, 2^-60, so a march starting
    // there below its upper bound cannot move.
    const extended lowers[] = {-1e30_x, -1.0_x - 0x1p-63_x, -1.0_x, 0x1p-4_x,
                               1.0_x,   1.0_x + 0x1p-63_x,  45.0_x};
    for (const extended step : steps) {
        for (const extended lower : lowers) {
            // The first upper is 32 ulps above 1 but only one ulp above 45. At -1e30 the sum
            // rounds back to lower, so that march has no trapezoid.
            for (const extended upper : {lower + 0x1p-58_x, 2.0_x, 50.0_x}) {
                const extended stall =
                    stall_position({.upper = upper, .lower = lower, .step = step});
                // Skips marches that would end but take a million trapezoids or more, counted only
                // up to 40, since the right tail takes none beyond it. The negated comparison also
                // skips a quotient that is NaN. Marches with a stall are not skipped, because they
                // are answered without marching.
                if (ext::isnan(stall) && !((ext::fmin(upper, 40.0_x) - lower) / step < 1e6_x)) {
                    continue;
                }
                const bool gives_nan = ext::isnan(
                    trapezoidal_rule({.upper = upper, .lower = lower, .step = step}).area);
                EXPECT_EQ(gives_nan, !ext::isnan(stall))
                    << "lower " << lower << ", upper " << upper << ", step " << step;
            }
        }
    }
}

TEST(TrapezoidalRule, AnInfiniteStepGivesTheLiteralMarchsValue)
{
    // One trapezoid to +infinity: its area is a height times infinity, which
    // is NaN where that height is 0, even beyond +40.
    const march_case cases[] = {
        {0.0_x, 1.0_x, infinity, "inf", 1, "a non-zero height"},
        {38.0_x, 100.0_x, infinity, "inf", 1, "a subnormal height is not 0"},
        {50.0_x, 100.0_x, infinity, "nan", 1, "beyond +40: 0 times infinity"},
        {-50.0_x, 1.0_x, infinity, "nan", 1, "from the left tail: 0 times infinity"},
    };
    for (const auto& c : cases) {
        const bounds_and_step values{.upper = c.upper, .lower = c.lower, .step = c.step};
        // The reference is run rather than tabulated, so the area is compared bit for bit here,
        // and the table's text then checks both against a known value.
        const march_result literal_result = literal_march(values);
        const extended literal = literal_result.area;
        const std::uint64_t literal_count = literal_result.trapezoids;
        const march_result result = trapezoidal_rule(values);
        const extended area = result.area;
        EXPECT_TRUE(same_bits(area, literal)) << c.what << ": " << area << ", literal " << literal;
        // The text for NaN is chosen here because a printed NaN can carry a sign, as in -nan.
        EXPECT_EQ(ext::isnan(area) ? "nan" : printed(area), c.shown) << c.what;
        EXPECT_EQ(result.trapezoids, c.trapezoids) << c.what;
        EXPECT_EQ(literal_count, c.trapezoids) << c.what;
    }
}

TEST(TrapezoidalRule, TheCountStartsFromZeroOnEachCall)
{
    const bounds_and_step values{.upper = 1.0_x, .lower = 0.0_x, .step = 0.1_x};
    EXPECT_EQ(trapezoidal_rule(values).trapezoids, 10U);
    EXPECT_EQ(trapezoidal_rule(values).trapezoids, 10U) << "a second call counts afresh";
    EXPECT_EQ(trapezoidal_rule({.upper = 0.0_x, .lower = 1.0_x, .step = 0.1_x}).trapezoids, 0U)
        << "no trapezoid";
}

TEST(TrapezoidalRule, NoTrapezoidWhateverTheStepWhenLowerIsNotBelowUpper)
{
    // The first three steps would give NaN if lower were below upper, so the comparison of the
    // bounds has to come before any judgement of the step.
    for (extended step : {0.0_x, -1.0_x, 1e-30_x, 0.01_x}) {
        EXPECT_EQ(printed(trapezoidal_rule({.upper = 1.0_x, .lower = 2.0_x, .step = step}).area),
                  "0");
        EXPECT_EQ(printed(trapezoidal_rule({.upper = 1.0_x, .lower = 1.0_x, .step = step}).area),
                  "0");
    }
}

TEST(TrapezoidalRule, TheMarchEndsWhereItsPositionsEnd)
{
    // The right end of the last trapezoid, as the additions give it, also
    // where the march itself stops early: past the right tail's start, and
    // where a position cannot move.
    const extended nan = std::numeric_limits<extended>::quiet_NaN();
    // From 64 up to 128 neighbouring values are 2^-57 apart.
    const extended hundred_ulp = ext::ldexp(1.0_x, -57);  // of 100
    // Below 64 the ulp is 2^-58, so this step is 0.75 ulp and rounds to a move of one. From 64 on
    // the ulp doubles, the step is 0.375 ulp and rounds to no move. The row that uses it starts
    // 37.5 ulps under 64, rounded to 38, and so makes 38 moves.
    const extended below_64 = ext::ldexp(0.75_x, -58);    // moves up to 64, not past it
    struct end_case {
        bounds_and_step values;
        extended end;
        const char* what;
    };
    // Ends at 2^58 come from the step 0.01: half an ulp there is 2^-6, about 0.0156, which
    // swallows the step, while one binade lower it is about 0.0078 and the position still moves.
    const end_case cases[] = {
        {{.upper = 0.0_x, .lower = 1.0_x, .step = 0.1_x}, 1.0_x, "no trapezoid: lower itself"},
        {{.upper = 1.0_x, .lower = 0.0_x, .step = 0.3_x},
         literal_march({.upper = 1.0_x, .lower = 0.0_x, .step = 0.3_x}).end,
         "the last trapezoid runs past upper"},
        {{.upper = 100.0_x, .lower = 38.0_x, .step = 0.5_x},
         100.0_x,
         "taken on from the right tail's start to upper"},
        {{.upper = 1e4_x, .lower = 30.5_x, .step = 1.0_x},
         10000.5_x,
         "and one step past it, through the binades"},
        {{.upper = 1e30_x, .lower = 0.0_x, .step = 0.01_x},
         ext::ldexp(1.0_x, 58),
         "past the right tail, where 0.01 stops moving the positions"},
        {{.upper = infinity, .lower = 0.0_x, .step = 0.01_x},
         ext::ldexp(1.0_x, 58),
         "an infinite upper bound alike"},
        {{.upper = 100.0_x, .lower = 64.0_x - 50 * below_64, .step = below_64},
         64.0_x,
         "from inside the right tail to where the step stops"},
        {{.upper = 1.0_x, .lower = 0.0_x, .step = 1e-30_x},
         ext::ldexp(1.0_x, -35),
         "nan: the power of two the step cannot leave, found at once"},
        {{.upper = 1.96_x, .lower = -1e30_x, .step = 0.01_x},
         -1e30_x,
         "nan: a lower bound in the left tail that the step cannot move"},
        {{.upper = 1.0_x, .lower = -(100.0_x + hundred_ulp), .step = hundred_ulp / 2},
         -100.0_x,
         "nan: a tie in the left tail, moved once"},
        {{.upper = 60.0_x, .lower = 50.0_x, .step = 0.0_x}, 50.0_x, "nan: step 0"},
        {{.upper = 1.0_x, .lower = 0.0_x, .step = nan}, 0.0_x, "nan: a NaN step"},
        {{.upper = 1.0_x, .lower = -50.0_x, .step = infinity},
         infinity,
         "nan from 0 times infinity, but the march ends"},
    };
    for (const auto& c : cases) {
        const march_result result = trapezoidal_rule(c.values);
        EXPECT_TRUE(same_bits(result.end, c.end)) << c.what << ": " << result.end;
        if (ext::isnan(result.area)) {
            // A NaN area has two sources here: a stall, where the end must be the stall position,
            // or 0 times infinity, where the march does end and stall_position gives NaN.
            EXPECT_TRUE(same_bits(result.end, stall_position(c.values)) ||
                        ext::isnan(stall_position(c.values)))
                << c.what;
        }
        // The literal march ends there too, where it can be run.
        if (c.values.upper <= 1e4_x && c.values.lower > -100.0_x && c.values.step > 1e-20_x) {
            // The condition above leaves out marches that would stall or take far too long. A NaN
            // step fails its comparison and is left out as well.
            EXPECT_TRUE(same_bits(result.end, literal_march(c.values).end)) << c.what;
        }
    }

    // A march its watch abandons has not ended.
    march_settings settings;
    settings.watch = [](extended) { return false; };
    const march_result abandoned =
        trapezoidal_rule({.upper = 3.25_x, .lower = -4.0_x, .step = 0.01_x}, settings);
    EXPECT_TRUE(ext::isnan(abandoned.area));
    // The end tells the two kinds of NaN area apart: a stalled march reports the position it is
    // stuck at, an abandoned one reports NaN.
    EXPECT_TRUE(ext::isnan(abandoned.end));
}

}  // namespace
