#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ios>
#include <limits>

#include "march/integration.hpp"
#include "support/exact_power.hpp"
#include "support/values.hpp"

namespace {

TEST(Density, KnownValuesToSixDigits)
{
    struct density_case {
        extended x;
        const char* shown;
    };
    const density_case cases[] = {
        {0.0_x, "0.398942"},   {1.0_x, "0.241971"},  {2.0_x, "0.053991"},
        {3.0_x, "0.00443186"}, {-1.0_x, "0.241971"}, {0.5_x, "0.352065"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(printed(evaluate_point(c.x)), c.shown) << "x = " << static_cast<double>(c.x);
    }
}

TEST(Density, AtZeroIsTheCoefficientWidenedFromDouble)
{
    const auto coefficient = static_cast<extended>(0.39894228040148305);
    EXPECT_TRUE(same_bits(evaluate_point(0.0_x), coefficient));
    EXPECT_TRUE(same_bits(evaluate_point(-0.0_x), coefficient));
    // The extended value nearest the decimal is another number.
    EXPECT_NE(evaluate_point(0.0_x), 0.39894228040148305_x);
}

// The formula step by step, as the density's contract states it. The double
// square is written d * d: pow(d, 2.0) is the exact square rounded once, which
// is what d * d gives at any optimisation level (g++ folds the call into it;
// glibc's pow at run time misses the last bit for about 1 argument in 1,200).
// Halving is exact, in double as in extended. The power is glibc's own, at run
// time: the volatile keeps the compiler from folding it with other rounding.
extended by_the_formula(extended x)
{
    const auto d = static_cast<double>(x);
    const double square = d * d;
    volatile double exponent = -square / 2;
    const double power = std::pow(2.71828, exponent);
    return power * static_cast<extended>(0.39894228040148305);
}

TEST(Density, BitForBitAsTheFormulaGivesIt)
{
    struct position {
        extended x;
        const char* what;
    };
    const position positions[] = {
        {1.0_x + 0x1p-60_x, "rounds to the double 1 before it is squared"},
        {1e-30_x, "a power that rounds to 1: exactly the coefficient"},
        {0.1_x, "the product keeps all 64 bits, not the 53 of a double"},
        {-38.5_x, "a subnormal power: the extended product keeps what a double loses"},
        {38.6_x, "the power is the least subnormal double, 2^-1074"},
        {0.317244208831185627652264266696_x, "the extended square rounded to double is another"},
        {-3.3_x, "the same, negative"},
        {0.254729953337462442387179040182_x,
         "one trapezoid from 0 to here sits on a rounding edge"},
    };
    for (const auto& p : positions) {
        const extended expected = by_the_formula(p.x);
        EXPECT_TRUE(same_bits(evaluate_point(p.x), expected))
            << p.what << ": got " << std::hexfloat << evaluate_point(p.x) << ", expected "
            << expected;
    }
}

TEST(Density, IsEvenBitForBit)
{
    for (extended x = 1e-6_x; x < 45.0_x; x = x * 1.37_x + 0.001_x) {
        EXPECT_TRUE(same_bits(evaluate_point(-x), evaluate_point(x))) << static_cast<double>(x);
    }
}

TEST(Density, ItsZeroStartsWhereThePowerCanOnlyBeZero)
{
    // The threshold is a double, whose exponent t puts the exact base^t below
    // 0.46 * 2^-1074: the library's pow, within 0.54 ulp of it (an ulp of
    // 2^-1074 there), has no double to return but 0. A position beyond
    // rounds to a double no nearer 0, whose square is no smaller, and the
    // power falls with its exponent: 0 too.
    const auto at = static_cast<double>(density_vanishes_at);
    EXPECT_EQ(extended(at), density_vanishes_at) << "a double";
    const quad zero_below = quad(46) / 100 * quad_power_of_two(-1074);
    EXPECT_LT(exact_density_power(density_exponent(density_vanishes_at)), zero_below);
    // The double before it may be given 2^-1074: the bound alone cannot
    // tell, so no nearer threshold is proved.
    const double before = std::nextafter(at, 0.0);
    EXPECT_GE(exact_density_power(density_exponent(extended(before))), zero_below);
    EXPECT_GT(density_exponent(extended(before)), density_exponent(density_vanishes_at));
}

TEST(Density, IsExactlyZeroFromItsThresholdOutAndBeyondTheDoubleRange)
{
    const extended inf = std::numeric_limits<extended>::infinity();
    const extended xs[] = {density_vanishes_at,
                           ext::next_below(density_vanishes_at),  // rounds to it as a double
                           -ext::next_below(-density_vanishes_at),
                           38.61_x,
                           40.0_x,
                           40.5_x,
                           1e10_x,
                           1.7e308_x,
                           1e400_x,
                           1e4932_x,
                           inf};
    for (extended x : xs) {
        EXPECT_EQ(evaluate_point(x), 0.0_x) << static_cast<double>(x);
        EXPECT_EQ(evaluate_point(-x), 0.0_x) << static_cast<double>(-x);
        EXPECT_FALSE(ext::signbit(evaluate_point(x)));
    }
    // A little nearer 0 it is not 0 yet: a threshold there would lose area.
    EXPECT_GT(evaluate_point(38.6_x), 0.0_x);
    EXPECT_GT(evaluate_point(-38.6_x), 0.0_x);
}

}  // namespace
