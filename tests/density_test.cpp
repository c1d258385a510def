/*
 * Checks evaluate_point against known densities at six digits, then more strictly: bit for bit at
 * zero and between x and -x, and exactly 0 from 40 outwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "integration.hpp"
#include "values.hpp"

namespace {

TEST(Density, KnownValuesToSixDigits)
{
    struct density_case {
        long double x;
        const char* shown;
    };
    const density_case cases[] = {
        {0.0L, "0.398942"},   {1.0L, "0.241971"},  {2.0L, "0.053991"},
        {3.0L, "0.00443186"}, {-1.0L, "0.241971"}, {0.5L, "0.352065"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(printed(evaluate_point(c.x)), c.shown) << "x = " << static_cast<double>(c.x);
    }
}

TEST(Density, AtZeroIsTheCoefficientWidenedFromDouble)
{
    const auto coefficient = static_cast<long double>(0.39894228040148305);
    EXPECT_TRUE(same_bits(evaluate_point(0.0L), coefficient));
    EXPECT_TRUE(same_bits(evaluate_point(-0.0L), coefficient));
    // The extended value nearest the decimal is another number.
    EXPECT_NE(evaluate_point(0.0L), 0.39894228040148305L);
}

TEST(Density, IsEvenBitForBit)
{
    // The growing stride gives 31 points, close together near 0 and wide apart further out, the
    // last near 34.
    for (long double x = 1e-6L; x < 45.0L; x = x * 1.37L + 0.001L) {
        EXPECT_TRUE(same_bits(evaluate_point(-x), evaluate_point(x))) << static_cast<double>(x);
    }
}

TEST(Density, IsExactlyZeroFromFortyOutAndBeyondTheDoubleRange)
{
    const long double inf = std::numeric_limits<long double>::infinity();
    const long double xs[] = {40.0L, 40.5L, 1e10L, 1.7e308L, 1e400L, 1e4932L, inf};
    for (long double x : xs) {
        EXPECT_EQ(evaluate_point(x), 0.0L) << static_cast<double>(x);
        EXPECT_EQ(evaluate_point(-x), 0.0L) << static_cast<double>(-x);
        // -0.0 compares equal to 0.0, so the checks above would miss a wrong sign.
        EXPECT_FALSE(std::signbit(evaluate_point(x)));
    }
}

}  // namespace
