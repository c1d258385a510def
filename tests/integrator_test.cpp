/*
 * Runs tables of bounds and steps through trapezoidal_rule and stall_position, checking the
 * printed area, the trapezoid count and the place where a march can no longer move. Steps that
 * leave a position where it is must give NaN. A grid of steps and bounds then ties the two
 * functions together: the march gives NaN exactly where stall_position returns a number. For
 * infinite steps literal_march runs alongside, and both results must agree bit for bit. The
 * expected values rest on a long double with a 64-bit significand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "integration.hpp"
#include "literal_march.hpp"
#include "values.hpp"

namespace {

// The driver's starting step: the double nearest 0.01, slightly above 0.01.
const auto starting_step = static_cast<long double>(0.01);
const long double infinity = std::numeric_limits<long double>::infinity();

// One call and its expected result: shown is the area as printed() writes it, what the text of a
// failure. The test for NaN compares neither shown nor trapezoids.
struct march_case {
    long double lower, upper, step;
    const char* shown;
    std::uint64_t trapezoids;
    const char* what;
};

TEST(TrapezoidalRule, AreasAndTrapezoidCounts)
{
    // A trapezoid is added while its left end is below upper, and the last one keeps its full
    // width. From 0 to 1 by 0.3 the left ends are 0, 0.3, 0.6 and 0.9, so there are 4 and the area
    // reaches 1.2.
    const march_case cases[] = {
        {1.0L, 0.0L, 0.1L, "0", 0, "lower above upper: no trapezoid"},
        {0.5L, 0.5L, 0.1L, "0", 0, "lower equal to upper: no trapezoid"},
        {0.0L, 1.0L, 2.0L, "0.452933", 1, "one step past upper: covers [0, 2]"},
        {0.0L, 1.0L, 0.3L, "0.383179", 4, "last step not shortened: covers [0, 1.2]"},
        {0.0L, 1.0L, 0.1L, "0.341143", 10, "ten steps land just on 1"},
        {0.0L, 1.0L, 0.01L, "0.34375", 101, "100 additions fall short of 1: one more"},
        {-1.96L, 1.96L, 0.01L, "0.950581", 393, "393, not 392"},
        {-4.0L, 3.25L, 0.01L, "0.999412", 726, "typed 0.01"},
        {-4.0L, 3.25L, starting_step, "0.999392", 725, "starting step, slightly larger"},
        {-3.0L, 3.0L, 0.01L, "0.997344", 601, "symmetric bounds"},
        {-4.0L, 1.0L, starting_step, "0.841311", 500, "upper 1 with the other defaults"},
        {5.0L, 6.0L, 0.25L, "3.23337e-07", 4, "ends on equality; exponent form"},
        {0.0L, 1.0L, 1e309L, "inf", 1, "finite in extended, infinite as double"},
        {0.0L, 1.0L, 9e308L, "1.79524e+308", 1, "still inside the double range"},
        {39.0L, 100.0L, 0.5L, "0", 2, "the march ends at the first position at or past 40"},
    };
    for (const auto& c : cases) {
        std::uint64_t trapezoids = 0;
        const long double area = trapezoidal_rule(c.lower, c.upper, c.step, trapezoids);
        EXPECT_EQ(printed(area), c.shown) << c.what;
        EXPECT_EQ(trapezoids, c.trapezoids) << c.what;
        // The overload without a count must give the very same long double, not just the same
        // printed digits. No row here gives NaN, so == can compare them.
        EXPECT_EQ(area, trapezoidal_rule(c.lower, c.upper, c.step)) << c.what;
    }
}

TEST(TrapezoidalRule, APositionThatCannotMoveGivesNan)
{
    // Near 1 half an ulp is 2^-64, about 5.4e-20, so 1 + 1e-30 rounds back to 1 and a plain loop
    // would never end.
    const march_case cases[] = {
        {0.0L, 1.0L, 0.0L, "nan", 0, "zero step"},
        {0.0L, 1.0L, -0.0L, "nan", 0, "negative zero step"},
        {0.0L, 1.0L, -0.5L, "nan", 0, "negative step"},
        {1.0L, 2.0L, 1e-30L, "nan", 0, "step below half an ulp of the position"},
        {-1e30L, 1.96L, 0.01L, "nan", 0, "far-out lower bound that 0.01 cannot move"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(std::isnan(trapezoidal_rule(c.lower, c.upper, c.step))) << c.what;
    }
}

TEST(StallPosition, WhereAMarchThatGivesNanStopsMoving)
{
    const long double nan = std::numeric_limits<long double>::quiet_NaN();
    const long double ulp_of_one = 0x1p-63L;
    // stall is the position that adding step no longer raises, or NaN where the march comes to an
    // end.
    struct stall_case {
        long double lower, upper, step, stall;
        const char* what;
    };
    // At 2^-35 half an ulp is about 1.6e-30, more than the step of 1e-30; just below it is about
    // 7.9e-31, so the march still moves there. Walking that far takes on the order of 10^19
    // additions, so the answer has to be computed without marching.
    const stall_case cases[] = {
        {0.0L, 1.0L, 0.0L, 0.0L, "zero step: at lower"},
        {0.0L, 1.0L, -0.5L, 0.0L, "negative step: at lower"},
        {0.0L, 1.0L, nan, 0.0L, "NaN step: at lower"},
        {2.0L, 3.0L, 1e-30L, 2.0L, "a step below half an ulp of lower"},
        {-1e30L, 1.96L, 0.01L, -1e30L, "far out on the left"},
        {1.0L, 2.0L, 1e-30L, 1.0L, "the power of two is lower itself"},
        {0.0L, 1.0L, 1e-30L, 0x1p-35L, "moves, then stops at 2^-35, the first ulp over 2e-30"},
        {1.0L + ulp_of_one, 2.0L, ulp_of_one / 2, 1.0L + 2 * ulp_of_one,
         "half an ulp: an odd position moves once"},
        {1.0L, 2.0L, ulp_of_one / 2, 1.0L, "half an ulp: an even position never moves"},
        {0.0L, 1.0L, 0.01L, nan, "a march that ends"},
        {0.0L, 0.0L, 0.0L, nan, "no trapezoid, whatever the step"},
        {30.0L, 1e30L, 1e-17L, nan, "the stop lies beyond 40: the right tail ends it"},
        {0.0L, 1.0L, std::numeric_limits<long double>::infinity(), nan, "one step to infinity"},
    };
    for (const auto& c : cases) {
        const long double stall = stall_position(c.lower, c.upper, c.step);
        // Compared by bits because a NaN never equals itself, and several rows expect one.
        EXPECT_TRUE(same_bits(stall, c.stall)) << c.what << ": " << stall;
    }
}

TEST(StallPosition, IsKnownExactlyWhenTheMarchGivesNan)
{
    // Steps about as small as the position's ulp, where marches stall or do
    // not; the march gives NaN for no other reason here (finite steps). Long
    // marches that move are left out: they would take ages.
    const long double steps[] = {0.0L,     -1.0L,  0x1p-64L, 0x1p-65L, 0x1p-64L * 1.5L,
                                 0x1p-63L, 1e-30L, 0x1p-60L};
    const long double lowers[] = {-1e30L, -1.0L - 0x1p-63L, -1.0L, 0x1p-4L,
                                  1.0L,   1.0L + 0x1p-63L,  45.0L};
    for (const long double step : steps) {
        for (const long double lower : lowers) {
            // The nearest upper is 32 ulps above a lower of 1 but a single ulp above 45. At -1e30
            // the addition is lost, upper equals lower and there is no trapezoid.
            for (const long double upper : {lower + 0x1p-58L, 2.0L, 50.0L}) {
                const long double stall = stall_position(lower, upper, step);
                // Skips a march that moves but needs a million steps or more, such as 1 to 2 by
                // 2^-63. The negated comparison also skips a quotient of NaN, as 0 / 0 gives for
                // lower -1e30, the nearest upper and step 0.
                if (std::isnan(stall) && !((std::fmin(upper, 40.0L) - lower) / step < 1e6L)) {
                    continue;
                }
                const bool gives_nan = std::isnan(trapezoidal_rule(lower, upper, step));
                EXPECT_EQ(gives_nan, !std::isnan(stall))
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
        {0.0L, 1.0L, infinity, "inf", 1, "a non-zero height"},
        {38.0L, 100.0L, infinity, "inf", 1, "a subnormal height is not 0"},
        {50.0L, 100.0L, infinity, "nan", 1, "beyond +40: 0 times infinity"},
        {-50.0L, 1.0L, infinity, "nan", 1, "from the left tail: 0 times infinity"},
    };
    for (const auto& c : cases) {
        std::uint64_t literal_count = 0;
        std::uint64_t trapezoids = 0;
        const long double literal = literal_march(c.lower, c.upper, c.step, literal_count);
        const long double area = trapezoidal_rule(c.lower, c.upper, c.step, trapezoids);
        EXPECT_TRUE(same_bits(area, literal)) << c.what << ": " << area << ", literal " << literal;
        // A NaN is named here rather than printed, since its sign may show in the text: 0 times
        // infinity on x86 gives one with the sign bit set.
        EXPECT_EQ(std::isnan(area) ? "nan" : printed(area), c.shown) << c.what;
        EXPECT_EQ(trapezoids, c.trapezoids) << c.what;
        EXPECT_EQ(literal_count, c.trapezoids) << c.what;
    }
}

TEST(TrapezoidalRule, TheCountStartsFromZeroOnEachCall)
{
    // A value other than 0, so that adding to it instead of starting over would show as 12355.
    std::uint64_t trapezoids = 12345;
    trapezoidal_rule(0.0L, 1.0L, 0.1L, trapezoids);
    EXPECT_EQ(trapezoids, 10U);
    trapezoidal_rule(0.0L, 1.0L, 0.1L, trapezoids);
    EXPECT_EQ(trapezoids, 10U) << "a second call counts afresh";
    trapezoidal_rule(1.0L, 0.0L, 0.1L, trapezoids);
    EXPECT_EQ(trapezoids, 0U) << "no trapezoid";
}

TEST(TrapezoidalRule, NoTrapezoidWhateverTheStepWhenLowerIsNotBelowUpper)
{
    // Steps 0 and -1 give NaN when lower is below upper, so "0" shows that the bounds are compared
    // before the step matters.
    for (long double step : {0.0L, -1.0L, 1e-30L, 0.01L}) {
        EXPECT_EQ(printed(trapezoidal_rule(2.0L, 1.0L, step)), "0");
        EXPECT_EQ(printed(trapezoidal_rule(1.0L, 1.0L, step)), "0");
    }
}

}  // namespace
