// The big naturals under the decimal conversions: division checked by its
// invariant on limbs that make the quotient estimate err, and the decimal
// text both ways.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "number/big_natural.hpp"

namespace {

using soft::big_natural;

// Limbs of all ones, top bits alone, small values: where an estimate from the top two limbs is
// one too large and the divisor must be added back (hundreds of times in these draws), and
// where carries run through every limb.
big_natural structured(std::mt19937_64& random, int limbs)
{
    constexpr std::uint64_t picks[] = {0, 1, 2, ~0ULL, ~0ULL - 1, 1ULL << 63, (1ULL << 63) - 1};
    big_natural n;
    for (int i = 0; i < limbs; ++i) {
        n.shift_left(64);
        n = n + big_natural(random() % 3 == 0 ? random() : picks[random() % 7]);
    }
    return n;
}

TEST(BigNatural, DivisionKeepsItsInvariant)
{
    std::mt19937_64 random(11);
    long wrong = 0;
    for (int i = 0; i < 100'000; ++i) {
        const big_natural divisor = structured(random, 1 + static_cast<int>(random() % 4));
        const big_natural numerator = structured(random, 1 + static_cast<int>(random() % 7));
        if (divisor.is_zero()) {
            continue;
        }
        const soft::big_division d = divide(numerator, divisor);
        wrong += d.quotient * divisor + d.remainder == numerator && d.remainder < divisor ? 0 : 1;
    }
    EXPECT_EQ(wrong, 0);
}

TEST(BigNatural, AddBackCase)
{
    // The estimate from the top limbs is one too many here: the divisor is added back.
    big_natural numerator;
    for (const std::uint64_t limb :
         {0x19ae1b25d73f4e5fULL, ~0ULL, 0xf815b392d20f3f3bULL, 0x9956469c8c1cbcbdULL}) {
        numerator.shift_left(64);
        numerator = numerator + big_natural(limb);
    }
    big_natural divisor(~0ULL);
    divisor.shift_left(64);
    divisor = divisor + big_natural(~0ULL);
    divisor.shift_left(64);
    divisor = divisor + big_natural(~0ULL - 1);
    const soft::big_division d = divide(numerator, divisor);
    EXPECT_EQ(d.quotient * divisor + d.remainder, numerator);
    EXPECT_LT(d.remainder, divisor);
}

TEST(BigNatural, DecimalTextBothWays)
{
    const std::string cases[] = {
        "0",
        "1",
        "18446744073709551615",  // 2^64 - 1: one limb
        "18446744073709551616",  // 2^64: two limbs
        "10000000000000000000",  // 10^19: a chunk boundary
        "9999999999999999999",
        "1000000000000000000000000000000000000001",  // zeros inside a chunk kept
    };
    for (const std::string& text : cases) {
        EXPECT_EQ(big_natural::from_decimal(text).to_decimal(), text);
    }
    EXPECT_EQ(big_natural::power_of_ten(40).to_decimal(), std::string("1").append(40, '0'));
    // Beyond the table of powers, and on its steps.
    for (const std::size_t e : {255U, 256U, 257U, 5000U, 18431U, 18432U, 20000U}) {
        const big_natural five = big_natural::power_of_five(e);
        big_natural by_steps(1);
        for (std::size_t i = 0; i < e; ++i) {
            by_steps.multiply_small(5);
        }
        EXPECT_EQ(five, by_steps) << "5^" << e;
    }
}

}  // namespace
