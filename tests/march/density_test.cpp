#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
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

// The exponent as the density defines it: the double square halved in
// extended precision and rounded back to double.
double halved_in_extended(double d)
{
    const double square = d * d;
    return static_cast<double>(extended(square) / extended(-2.0));
}

bool same_double(double a, double b)
{
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

TEST(Density, ItsExponentInDoubleIsTheExtendedHalvingRoundedBack)
{
    struct exponent_case {
        double d;
        const char* what;
    };
    const exponent_case cases[] = {
        {0.0, "0: -0"},
        {-0.0, "-0: -0 too"},
        {1.0, "exact"},
        {0.1, "a rounded square"},
        {-3.3, "a negative position"},
        {38.6, "the march's last non-zero power"},
        {0x1p-511, "the square 2^-1022, the least normal: its half subnormal"},
        {0x1.fffffffffffffp-512, "the square just below 2^-1022, rounded into the subnormals"},
        {0x1p-537, "the square 2^-1074, the least subnormal: its half a tie, to 0"},
        {0x1.8p-537, "the square 3 * 2^-1074 rounded from 2.25: its half a tie, to 2^-1073"},
        {0x1.6a09e667f3bcdp-537, "a square near 2 * 2^-1074: its half 2^-1074"},
        {0x1p-600, "the square below every double: 0"},
        {0x1p511, "a square near the largest double"},
        {0x1p512, "the square beyond the largest: -inf"},
        {std::numeric_limits<double>::infinity(), "infinity: -inf"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN keeps its bits"},
        {-std::numeric_limits<double>::quiet_NaN(), "a negative NaN too"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(same_double(density_exponent_at(c.d), halved_in_extended(c.d)))
            << c.what << ": got " << std::hexfloat << density_exponent_at(c.d) << ", expected "
            << halved_in_extended(c.d);
    }
    // Every scale of double, and every last bit of the squares' halves in the
    // subnormal range, where the two roundings could first differ.
    std::uint64_t bits = 0x9e37'79b9'7f4a'7c15;
    long differ = 0;
    for (long i = 0; i < 2'000'000; ++i) {
        bits ^= bits << 13;
        bits ^= bits >> 7;
        bits ^= bits << 17;
        // Exponent fields 0 to 2047 in turn, from the subnormal squares' range
        // for half of them.
        const std::uint64_t field = i % 2 == 0 ? static_cast<std::uint64_t>(i / 2) % 2048
                                               : 0x1e0 + static_cast<std::uint64_t>(i / 2) % 0x40;
        const std::uint64_t d_bits = (bits & 0x800f'ffff'ffff'ffff) | (field << 52);
        double d = 0;
        std::memcpy(&d, &d_bits, sizeof d);
        differ += same_double(density_exponent_at(d), halved_in_extended(d)) ? 0 : 1;
    }
    EXPECT_EQ(differ, 0);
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
